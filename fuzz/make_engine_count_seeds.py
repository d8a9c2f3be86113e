#!/usr/bin/env python3
"""Writes named seeds with large declared counts into the engine fuzz corpora.

Each seed is a small valid input (one made by make_engine_corpus.py, found in the corpus by what
it holds, or written here tag by tag) with one count, capacity or length raised far beyond the
bytes that follow: vector lists of 2^31 - 1 items, a skinned mesh's weight table declaring 16M
rows, a behaviour collection of 2^31 - 1 items, a binary form property of 2 GB, a material
library of 2^31 - 1 materials, a skeleton whose one bone has the largest ID. A reader must refuse them, or take only what the bytes hold,
without allocating what they declare. One more is deep rather than large: a skeleton whose bones
form one chain as deep as the archive nesting allows, which must read back, pose and save again.
The seeds are named, so make_engine_corpus.py keeps them.
Usage: fuzz/make_engine_count_seeds.py
"""
import glob
import os
import re
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
BIG = b"\x04\xff\xff\xff\x7f"  # archive integer 2^31 - 1


def corpus_with(target, marker):
    """The first corpus seed of the target holding marker (sorted by name, so the choice is stable)."""
    for f in sorted(glob.glob(os.path.join(CORPUS, target, "*"))):
        data = open(f, "rb").read()
        if marker in data:
            return data
    raise SystemExit("no %s seed holds %r" % (target, marker))


def wide(s):
    return s.encode("utf-16-le")


def big_vertex_list(data):
    """The first vector list's count (version 0, a small count, item size 12) set to 2^31 - 1."""
    m = re.search(rb"\x02\x00\x02[\x00-\x7f]\x02\x0c", data, re.S)
    assert m, "no vector list"
    return data[:m.start() + 2] + BIG + data[m.start() + 4:]


def big_weight_capacity(data):
    """The skinned object's weight table (version 0, 3 weighted vertices, 1 bone, capacity 3)
    declaring 16,777,215 rows, which nothing in the file backs: they cost nothing until written."""
    old = b"\x02\x00\x02\x03\x02\x01\x02\x03"
    assert data.count(old) == 1, "no weight table"
    return data.replace(old, b"\x02\x00\x02\x03\x02\x01\x04\xff\xff\xff\x00")


def object_list_archive():
    """An object list holding one vector list whose count is 2^31 - 1, then a few bytes."""
    name = b"TAffineVectorList"
    return (b"\x02\x00\x01" + b"\x06" + bytes([len(name)]) + name + b"\x02\x00" + BIG + b"\x02\x0c" +
            bytes(24) + b"\x02\x00\x00")


def material_library():
    """A library of version 0 declaring 2^31 - 1 materials, the first one named and cut short."""
    return b"\x02\x00" + BIG + b"\x06\x01M\x08"


def wstr(s):
    """An archive string as the engine writes it (UTF-16 with a 4-byte unit count)."""
    return b"\x12" + struct.pack("<I", len(s)) + wide(s)


def skeleton_with_largest_bone_id():
    """A skeleton of one bone with the largest ID a file may carry (2^20 - 1) and a collider on
    it: the bone-by-ID lookup the collider makes must not cost a slot for every lower ID."""
    top = b"\x04" + struct.pack("<i", (1 << 20) - 1)
    empty_list = b"\x02\x00\x01\x00"
    bone = empty_list + b"\x02\x00" + b"\x02\x00" + wstr("far") + top + b"\x02\xff"
    roots = b"\x02\x00\x01" + wstr("TSkeletonBone") + bone + b"\x00" + b"\x02\x00" + b"\x02\x00"
    identity = b"".join(struct.pack("<f", 1.0 if r == c else 0.0) for r in range(4) for c in range(4))
    colliders = b"\x02\x00\x01" + wstr("TSkeletonCollider") + b"\x02\x00" + top + identity + b"\x00"
    return b"\x02\x01" + roots + empty_list + colliders


def bone_chain(depth):
    """A skeleton without frames whose bones form one chain depth bones long, each named "b" with
    ID 1: with the root list, as deep as the archive nesting allows for depth 1023."""
    down = (wstr("TSkeletonBone") + b"\x02\x00\x01") * depth  # each bone's children follow it
    up = (b"\x00" + b"\x02\x00" + b"\x02\x00" + wstr("b") + b"\x02\x01" + b"\x02\xff") * depth
    roots = b"\x02\x00\x01" + down + up + b"\x00" + b"\x02\x00" + b"\x02\x00"
    return b"\x02\x00" + roots + b"\x02\x00\x01\x00"


def write(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)
    print("%-36s %-28s %5d bytes" % (target, name, len(data)))


def main():
    plain = corpus_with("engine3d_mesh_registry_fuzz", wide("TMeshObject"))
    skinned = corpus_with("engine3d_mesh_registry_fuzz", wide("TSkeletonMeshObject"))
    write("engine3d_mesh_registry_fuzz", "large-count-vertices", big_vertex_list(plain))
    write("engine3d_mesh_registry_fuzz", "large-capacity-bone-weights", big_weight_capacity(skinned))
    # The actor target reads six control bytes before the mesh file; the skeleton target one
    # selector byte (2: mesh objects bound to a skeleton, 0: a lone frame).
    actor = b"\0\1\1\2\4\20"
    write("engine3d_actor_fuzz", "large-count-vertices", actor + big_vertex_list(plain[1:]))
    write("engine3d_actor_fuzz", "large-capacity-bone-weights", actor + big_weight_capacity(skinned[1:]))
    write("engine3d_skeleton_archive_fuzz", "large-capacity-bone-weights", b"\2" + big_weight_capacity(skinned[1:]))
    frame = b"\x02\x00" + b"\x06\x04root" + b"\x02\x00" + BIG + b"\x02\x0c" + bytes(12) + b"\x02\x00"
    write("engine3d_skeleton_archive_fuzz", "large-count-frame-positions", b"\0" + frame)
    write("engine3d_skeleton_archive_fuzz", "largest-bone-id", b"\1" + skeleton_with_largest_bone_id())
    write("engine3d_skeleton_archive_fuzz", "deepest-bone-chain", b"\1" + bone_chain(1023))
    write("engine3d_object_list_archive_fuzz", "large-count-vector-list", object_list_archive())
    write("engine3d_material_library_fuzz", "large-count-materials", material_library())
    # A form's behaviour collection declaring 2^31 - 1 items (the binary property's length grows
    # by the three bytes the wider integer takes), and the same form with a 2 GB property length.
    form = corpus_with("engine3d_form_binary_fuzz", b"BehavioursData")
    at = form.index(b"BehavioursData") + len(b"BehavioursData")
    assert form[at] == 0x0A, "BehavioursData is not binary"
    length = struct.unpack_from("<I", form, at + 1)[0]
    body = form[at + 5:at + 5 + length]
    assert body[:2] == b"\x02\x01", "behaviour count is not one small integer"
    wider = BIG + body[2:]
    write("engine3d_form_binary_fuzz", "large-count-behaviours",
          form[:at + 1] + struct.pack("<I", len(wider)) + wider + form[at + 5 + length:])
    write("engine3d_form_binary_fuzz", "large-length-binary-property",
          form[:at + 1] + struct.pack("<I", 0x7FFFFFFF) + form[at + 5:])


if __name__ == "__main__":
    main()
