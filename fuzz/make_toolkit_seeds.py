#!/usr/bin/env python3
"""Writes the seeds of toolkit_objects_fuzz into fuzz/corpus/toolkit_objects_fuzz/.

The target reads a sequence of operations (fuzz/toolkit_objects_fuzz.cpp); each seed here is
one of the faults the toolkit had, spelled out in that encoding, so that the fuzzer starts from
them: a resampler given from one bitmap to another, a kernel given from one resampler to
another, table sizes and grid bounds at the end of the range, a union of a larger grid into a
smaller one, a box average of a reversed source, a master alpha above 255, layers freed or
removed by their own paint, sets, buffers and optimizers freed while in use, a bitmap freed by
its own change event or by the change event of a resampler made on it, a resampler freed by its
maker, paints that raise while the optimizer measures them, combine callbacks that resize or free
either bitmap of their transfer (the source with the resampler whose Resample runs), a change
event that gives the bitmap another resampler as it hears of a new one, a linear resampler's
fallback kernel offered to a kernel resampler, two layers whose paints mark each other changed.
Usage: fuzz/make_toolkit_seeds.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "toolkit_objects_fuzz")

EXTREMES = [0, 1, -1, 2, 3, 31, 32, 33, 255, 256, 1 << 15, -(1 << 15), 1 << 21, -(1 << 21),
            2**31 - 1, -(2**31 - 1), -(2**31), 65536, 65537, 100, 7]

# Operations (TOps::Pick(12) of the target).
BITMAP, LOOSE, RESAMPLER, SAMPLE, RESAMPLE, TRANSFER, KERNEL, GRID, SET, OPTIMIZER, MAP, ACT = range(12)
# Event actions (the second byte of Act).
NOTHING, FREE_SENDER, FREE_LAYER, FREE_SET, FREE_OPTIMIZER, DETACH, FREE_BITMAP, OPTIMIZE, ACTIVATE, RESIZE, \
    PENDING, RESTART, CLEAR_SET, BUFFER_RESIZED, RAISE, GIVE_RESAMPLER = range(16)
# Transfer routines and operations.
NEAREST, BILINEAR, KERNEL_TRANSFER, DRAFT = range(4)
TO_OPAQUE, TO_BLEND, TO_CUSTOM, TO_TRANSPARENT = range(4)
# What a combine callback does (CombineCallback of the target), on its source or its destination.
CB_RESIZE, CB_FREE, CB_RESIZE_QUIETLY, CB_WRAP_MODE, CB_NEW_RESAMPLER, CB_ACT, CB_NOTHING = range(7)
SOURCE, DESTINATION = 0, 1


def v(n):
    """An argument value."""
    if n in EXTREMES:
        return bytes([EXTREMES.index(n)])
    if -90 <= n <= 112:
        return bytes([n + 111])
    return bytes([0xE0]) + struct.pack("<i", n)


def rect(l, t, r, b):
    return v(l) + v(t) + v(r) + v(b)


def act(action=NOTHING, i=0, extra=b""):
    """What an event does: by default nothing."""
    return bytes([i, action]) + extra


def new_bitmap(slot, w, h):
    return bytes([BITMAP, slot, 0]) + v(w) + v(h)


def free_bitmap(slot):
    return bytes([BITMAP, slot, 1])


def resampler_with_bitmap(slot, kind, events=act()):
    """A resampler made on the bitmap, which then owns it; the bitmap's change event (once the
    resampler is whole) does what events say."""
    return bytes([BITMAP, slot, 8, kind]) + events


def maker_frees_resampler(link):
    """Whoever holds a resampler frees it (a loose slot, or the bitmap that owns it)."""
    return bytes([BITMAP, 0, 10, link])


def give_resampler(slot, link, events=act()):
    return bytes([BITMAP, slot, 7, 1, link]) + events


def loose_resampler(slot, kind):
    return bytes([LOOSE, slot, 0, kind])


def free_loose(slot):
    return bytes([LOOSE, slot, 1])


def grid(g, other, whole, what, args=b""):
    return bytes([GRID, g, other, whole, what]) + args


def new_set(s):
    return bytes([SET, s, 0])


def add_layer(s, paint_event=0, attached=False):
    # The layer's paint event flag, then (once the set is hooked) added or inserted.
    return bytes([SET, s, 1, paint_event]) + (bytes([1]) if attached else b"")


def layer_changed(s, index):
    return bytes([SET, s, 4, index])


def free_set(s):
    return bytes([SET, s, 6])


def layer_marks(s, index, other_set, other_index):
    """Every paint of the layer marks another layer changed."""
    return bytes([SET, s, 7, index, other_set, other_index])


def new_optimizer(o, buffer_slot):
    return bytes([OPTIMIZER, o, 0, buffer_slot])


def optimizer(o, what, set_slot=0, args=b""):
    return bytes([OPTIMIZER, o, what, set_slot]) + args


def callback(at, which, action, args=b""):
    """A combine callback that acts at its call number at on the source or the destination."""
    return bytes([at, which, action]) + args


def transfer(dst, src, dr, clip, sr, routine, op, kernel=0, centres=1, cb=b""):
    return (bytes([TRANSFER, dst, src]) + rect(*dr) + rect(*clip) + rect(*sr) + bytes([routine, op, kernel, centres])
            + cb)


def resample(link, dst, dr, clip, sr, op, cb=b""):
    """Resample of a resampler, from the bitmap it samples."""
    return bytes([RESAMPLE, link, dst]) + rect(*dr) + rect(*clip) + rect(*sr) + bytes([op]) + cb


def paint(areas=(), action=act()):
    """A layer's paint in the buffer's measuring mode: its areas, then its action."""
    out = bytes([len(areas)])
    for a in areas:
        out += rect(*a) + v(0)
    return out + action


SEEDS = {
    # The second bitmap takes the first one's resampler; both bitmaps are freed.
    "resampler_given_to_second_bitmap":
        new_bitmap(0, 4, 4) + new_bitmap(1, 4, 4) + resampler_with_bitmap(0, 0) + give_resampler(1, 0)
        + free_bitmap(0) + free_bitmap(1),
    # One kernel resampler is given the other's kernel; both are freed.
    "kernel_given_to_second_resampler":
        loose_resampler(0, 3) + loose_resampler(1, 3) + bytes([RESAMPLER, 1, 4, 1]) + free_loose(0) + free_loose(1),
    # The largest table size, then a table-mode prepare.
    "table_size_at_the_end_of_the_range":
        new_bitmap(0, 6, 6) + loose_resampler(0, 3) + bytes([RESAMPLER, 0, 2]) + v(2**31 - 1)
        + bytes([RESAMPLER, 0, 1, 2]) + bytes([RESAMPLER, 0, 5, 0]) + bytes([SAMPLE, 0, 2, 2, 5, 6, 2, 19, 19]),
    # Bounds of 2^21 pixels a side, and a rectangle over all of them.
    "grid_bounds_of_2_21":
        grid(0, 0, 0, 0, rect(0, 0, 1 << 21, 1 << 21)) + grid(0, 0, 0, 1, rect(0, 0, 1 << 21, 1 << 21)),
    # A larger grid merged into a smaller one, which is then cleared.
    "grid_union_of_a_larger_grid":
        grid(0, 0, 0, 0, rect(0, 0, 40, 40)) + grid(1, 0, 0, 0, rect(0, 0, 400, 300))
        + grid(1, 0, 0, 1, rect(10, 10, 390, 290)) + grid(0, 1, 0, 3) + grid(0, 1, 1, 3) + grid(0, 0, 0, 5, b"\0"),
    # A line across the whole 32-bit range, and one as wide as the range.
    "grid_line_across_the_range":
        grid(0, 0, 0, 0, rect(0, 0, 200, 200)) + grid(0, 0, 0, 2, rect(-(2**31), -(2**31), 2**31 - 1, 2**31 - 1) + v(1))
        + grid(0, 0, 1, 2, rect(-(2**31), 100, 2**31 - 1, 101) + v(2**31 - 1)),
    # A box average of the reversed source (5, 0, 4, 10).
    "draft_of_a_reversed_source":
        new_bitmap(0, 10, 10) + new_bitmap(1, 2, 2)
        + bytes([TRANSFER, 1, 0]) + rect(0, 0, 2, 2) + rect(0, 0, 2, 2) + rect(5, 0, 4, 10) + bytes([3, 0, 0, 1]),
    # A source whose master alpha is 300 merged by the kernel transfer.
    "merge_with_master_alpha_300":
        new_bitmap(0, 8, 6) + bytes([BITMAP, 0, 5]) + v(0x7F102030) + v(300) + bytes([1]) + new_bitmap(1, 5, 4)
        + bytes([TRANSFER, 1, 0]) + rect(0, 0, 5, 4) + rect(0, 0, 5, 4) + rect(0, 0, 8, 6) + bytes([2, 1, 0, 1]),
    # A layer whose paint frees it while Optimize measures it.
    "layer_frees_itself_in_optimize":
        new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + add_layer(0)
        + new_optimizer(0, 0) + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1]))
        + paint([(0, 0, 10, 10)]) + paint([(40, 40, 50, 50)]) + paint([(100, 0, 110, 10)])
        + layer_changed(0, 1) + optimizer(0, 6, 0) + paint([(60, 60, 70, 70)], act(FREE_SENDER))
        + optimizer(0, 6, 0),
    # A layer whose paint frees it while the activation measures every layer.
    "layer_frees_itself_in_activation":
        new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)], act(FREE_SENDER))
        + paint([(40, 40, 50, 50)]),
    # The first layer's paint frees the buffer, the layer's set or the optimizer.
    "paint_frees_the_buffer": new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)], act(FREE_BITMAP, 0)),
    "paint_frees_its_set": new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)], act(FREE_SET, 0)),
    "paint_frees_the_optimizer": new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0)
        + new_optimizer(0, 0) + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1]))
        + paint([(0, 0, 10, 10)], act(FREE_OPTIMIZER, 0)),
    # A set freed while attached, then its optimizer.
    "set_freed_while_attached":
        new_bitmap(0, 64, 64) + new_set(0) + add_layer(0) + new_optimizer(0, 0) + optimizer(0, 2, 0)
        + free_set(0) + optimizer(0, 1, 0),
    # A bitmap whose change event frees it while it is resized.
    "bitmap_frees_itself_in_its_change_event":
        new_bitmap(0, 4, 4) + bytes([BITMAP, 0, 2]) + v(8) + v(8) + act(FREE_SENDER),
    # A kernel resampler made on a bitmap whose change event frees the bitmap: the resampler is
    # the maker's, and whole.
    "bitmap_freed_by_the_change_event_of_a_resampler_made_on_it":
        new_bitmap(0, 4, 4) + resampler_with_bitmap(0, 3, act(FREE_SENDER)) + new_bitmap(0, 4, 4)
        + resampler_with_bitmap(0, 1, act(RAISE)),
    # Resamplers made on a bitmap and freed by their maker; the bitmap goes afterwards.
    "resampler_freed_by_its_maker":
        new_bitmap(0, 4, 4) + resampler_with_bitmap(0, 3) + maker_frees_resampler(0)
        + resampler_with_bitmap(0, 0) + maker_frees_resampler(1) + free_bitmap(0),
    # A layer's paint that raises while Optimize measures it, then while the activation does.
    "paint_raises_in_optimize":
        new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)]) + paint([(40, 40, 50, 50)])
        + layer_changed(0, 1) + optimizer(0, 6, 0) + paint([(60, 60, 70, 70)], act(RAISE))
        + optimizer(0, 6, 0) + paint([(60, 60, 70, 70)]) + optimizer(0, 6, 0),
    # Combine callbacks that resize the destination to nothing, free the source, or resize the
    # source within an update (no change event), in each transfer routine.
    "callback_resizes_the_destination":
        new_bitmap(0, 8, 8) + new_bitmap(1, 8, 8)
        + transfer(1, 0, (0, 0, 12, 12), (0, 0, 12, 12), (0, 0, 8, 8), NEAREST, TO_CUSTOM,
                   cb=callback(2, DESTINATION, CB_RESIZE, v(0) + v(0))),
    "callback_frees_the_source":
        new_bitmap(0, 8, 8) + new_bitmap(1, 12, 12)
        + transfer(1, 0, (0, 0, 12, 12), (0, 0, 12, 12), (0, 0, 8, 8), KERNEL_TRANSFER, TO_CUSTOM,
                   cb=callback(3, SOURCE, CB_FREE)),
    "callback_resizes_the_source_quietly":
        new_bitmap(0, 8, 8) + new_bitmap(1, 4, 4)
        + transfer(1, 0, (0, 0, 4, 4), (0, 0, 4, 4), (0, 0, 8, 8), DRAFT, TO_CUSTOM,
                   cb=callback(1, SOURCE, CB_RESIZE_QUIETLY))
        + new_bitmap(1, 12, 12)
        + transfer(1, 0, (0, 0, 12, 12), (0, 0, 12, 12), (0, 0, 8, 8), BILINEAR, TO_CUSTOM,
                   cb=callback(5, DESTINATION, CB_RESIZE_QUIETLY)),
    # A kernel resampler's Resample whose callback frees the bitmap it samples, which owns it.
    "resample_callback_frees_its_source":
        new_bitmap(0, 8, 8) + new_bitmap(1, 12, 12) + resampler_with_bitmap(0, 3)
        + resample(0, 1, (0, 0, 12, 12), (0, 0, 12, 12), (0, 0, 8, 8), TO_CUSTOM, callback(4, SOURCE, CB_FREE)),
    # The bitmap's change event gives it another resampler as it hears of a new one: the new
    # one is freed.
    "change_event_gives_the_bitmap_another_resampler":
        new_bitmap(0, 4, 4) + resampler_with_bitmap(0, 3, act(GIVE_RESAMPLER)) + act() + free_bitmap(0),
    # A linear resampler takes a loose linear kernel as its fallback kernel; a kernel resampler
    # is offered it and refuses it.
    "fallback_kernel_offered_to_a_kernel_resampler":
        loose_resampler(0, 1) + loose_resampler(1, 3) + bytes([LOOSE, 0, 2, 0, 1, 1])
        + bytes([RESAMPLER, 0, 0, 1, 0]) + bytes([RESAMPLER, 1, 4, 1]) + free_loose(1) + free_loose(0),
    # Two layers whose paints mark each other changed: each Optimize measures what was pending
    # when it started (it went on for ever), and the buffer's repaint keeps the rest pending.
    "paints_mark_each_other":
        new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)]) + paint([(40, 40, 50, 50)])
        + layer_marks(0, 0, 0, 1) + layer_marks(0, 1, 0, 0) + layer_changed(0, 0)
        + optimizer(0, 7, 0) + optimizer(0, 6, 0) + paint([(60, 60, 70, 70)]) + optimizer(0, 8, 0)
        + optimizer(0, 5, 0) + optimizer(0, 6, 0) + paint([(40, 40, 50, 50)]) + optimizer(0, 6, 0)
        + paint([(0, 0, 10, 10)], act(RAISE)) + optimizer(0, 6, 0),
    "paint_raises_in_activation":
        new_bitmap(0, 200, 100) + new_set(0) + add_layer(0) + add_layer(0) + new_optimizer(0, 0)
        + optimizer(0, 2, 0) + optimizer(0, 4, 0, bytes([1])) + paint([(0, 0, 10, 10)], act(RAISE))
        + optimizer(0, 5, 0) + paint([(0, 0, 10, 10)]) + paint([(40, 40, 50, 50)]) + optimizer(0, 6, 0),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {OUT}")


if __name__ == "__main__":
    main()
