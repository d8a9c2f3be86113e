// The memory budget of loads: while a load runs on a thread, no picture it allocates may take
// more bytes than the budget, so that a forged header of a few bytes cannot ask for gigabytes.
// The budget counts memory, not pixels: a picture of 1 bit a pixel takes a 24th of the bytes of
// a 24-bit one of its size, and is held to its own bytes. The I/O component opens a
// TIELoadBudgetScope around every reader it runs; the bitmap allocation asks
// IELoadBudgetAllows, so every reader (and every bitmap a reader makes for itself) is held to
// the one budget without code of its own. Readers ask it themselves, before the work, for the
// blocks they allocate outside bitmaps (a decoder's index buffer, a camera's sensor image).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/stream.h"

namespace imaging {

// About a gigabyte: a 180-megapixel picture of 16-bit RGB (six bytes a pixel), twice that in
// 24-bit colour, far more than any camera or scanner gives.
constexpr int64_t IEDefaultLoadBudget = 1080000000;

// The budget in bytes; 0 or less turns it off. Read at every allocation of a load.
int64_t IEGetLoadBudget();
void IESetLoadBudget(int64_t Bytes);

// The bytes a picture of Width x Height at BitsPerPixel takes in memory, its rows padded to
// 32 bits as the container keeps them; INT64_MAX when that does not fit in 64 bits, 0 for an
// empty size.
int64_t IEPictureBytes(int64_t Width, int64_t Height, int32_t BitsPerPixel);

// The most pixels of BitsPerPixel a picture within the budget has (INT64_MAX with the budget
// off): for work images a caller sizes to what a load would be allowed.
int64_t IELoadBudgetPixels(int32_t BitsPerPixel);

// The most bytes a load may take in before the reader sees them (a download's body): a file
// holding a picture within the budget is smaller than this, however it is coded.
int64_t IEMaxLoadBytes();

// The text the load reports when the budget refused a picture of Bytes.
std::string IELoadBudgetWarning(int64_t Width, int64_t Height, int64_t Bytes);
// The text the load reports when a file's pictures together (Bytes) were over the budget.
std::string IELoadBudgetTotalWarning(int64_t Bytes);

// A load in progress on this thread. Scopes nest; a refusal is seen by every open scope.
// A lifted scope reads what this process wrote itself (a view's undo snapshot, a layer image
// read back, the preview of our own encoder's output): no picture allocated in it is held to
// the budget. The lift is the scope's alone, not the thread's: a load that begins inside it (a
// handler's, or any reader's through the I/O component) opens a scope of its own and is held
// as every load is, unless its reader, too, is reading what this process wrote.
class TIELoadBudgetScope {
public:
  explicit TIELoadBudgetScope(bool Lifted = false);
  ~TIELoadBudgetScope();
  TIELoadBudgetScope(const TIELoadBudgetScope&) = delete;
  TIELoadBudgetScope& operator=(const TIELoadBudgetScope&) = delete;

  bool Refused() const { return FRefused; }
  // The warning of the first refusal; without a refusal, that of the first part of the file the
  // budget left out while the rest loaded (IELoadBudgetNote); empty when none.
  const std::string& Warning() const { return FWarning; }
  // How many times the budget said no while this scope was open: a reader gives up on a
  // picture once it was refused, so a load of one hostile file sees few refusals.
  int32_t Refusals() const { return FRefusals; }

  bool Lifted() const { return FLifted; }

private:
  friend void IELoadBudgetRefuse(const std::string& Warning);
  friend void IELoadBudgetNote(const std::string& Warning);
  TIELoadBudgetScope* FOuter;
  bool FLifted;
  bool FRefused = false;
  int32_t FRefusals = 0;
  std::string FWarning;
};

// User code that a load runs while its reader works (its progress handler): what that code
// makes is its own work, not the file's. While this scope is open no scope of the load sees
// this thread's allocations: they are held to nothing, as outside a load (a bitmap allocated,
// made at a size, assigned, a work image, a resample), and a refusal of the load's is never
// the handler's. A load the handler begins opens a scope of its own, held for its own file.
// The load's scopes are in force again when the handler ends, however it ends.
class TIELoadBudgetHandlerScope {
public:
  TIELoadBudgetHandlerScope();
  ~TIELoadBudgetHandlerScope();
  TIELoadBudgetHandlerScope(const TIELoadBudgetHandlerScope&) = delete;
  TIELoadBudgetHandlerScope& operator=(const TIELoadBudgetHandlerScope&) = delete;

private:
  TIELoadBudgetScope* FLoad;
};

// False (and the refusal recorded in the open scopes) when a load is in progress on this
// thread and a picture of Width x Height at BitsPerPixel is over the budget; always true
// outside a load.
bool IELoadBudgetAllows(int64_t Width, int64_t Height, int32_t BitsPerPixel);
// The same for a block of Bytes that a reader allocates for a picture of Width x Height (named
// in the warning) outside a bitmap.
bool IELoadBudgetAllowsBlock(int64_t Width, int64_t Height, int64_t Bytes);
// The same answer as IELoadBudgetAllows without recording a refusal: for a work image the
// caller can do without.
bool IELoadBudgetWouldAllow(int64_t Width, int64_t Height, int32_t BitsPerPixel);

// The pictures one file makes together (the layers of a document, the pages or frames a reader
// keeps): the budget holds for the sum of their bytes, not only for each. A reader adds each
// picture before it decodes or allocates it. Add records nothing: the reader says what the
// file loses when it is over (IELoadBudgetRefuse when the load fails, IELoadBudgetNote when
// the file's main picture loads without its extra parts). Outside a load everything is allowed.
class TIELoadBudgetTotal {
public:
  // False when Bytes more would take the file over the budget; the bytes are counted only when
  // allowed.
  bool Add(int64_t Bytes);
  int64_t Bytes() const { return FBytes; }
  // The sum that the last refused Add would have made (saturating).
  int64_t Asked() const { return FAsked; }

private:
  int64_t FBytes = 0;
  int64_t FAsked = 0;
};

// Records a refusal in every open scope (the first warning of each is kept).
void IELoadBudgetRefuse(const std::string& Warning);
// Records in every open scope that the budget left part of the file out while the load goes
// on: the warning is kept (when no other came first), the load is not failed.
void IELoadBudgetNote(const std::string& Warning);

// The budget that holds for what this thread allocates now: 0 (none) in a lifted scope, else
// IEGetLoadBudget. For a reader that holds its own blocks to the budget even outside a load.
int64_t IELoadBudgetInForce();

// A memory stream holding what this process wrote itself of a view's state (an undo snapshot,
// an objects-and-layers step), never a file's bytes: the view's block readers read it in a
// lifted scope. The lift goes with the stream, not with the thread, so it reaches no load a
// handler begins while the block is read.
class TIEOwnStateStream : public platform::TMemoryStream {};
bool IEIsOwnState(const platform::TStream& Stream);

}  // namespace imaging
