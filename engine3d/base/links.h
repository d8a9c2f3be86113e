// Two-ended links between engine objects, either of which may be freed first. An object holds
// one TLinks member per kind of link it takes part in; Link records each end in the other,
// and an end that goes (its owner freed) or unlinks takes itself out of every peer, so that
// no object keeps a pointer the other end does not know of. The owner of the end left behind
// hears of it through the handler it gave, called with the peer, which may already be in its
// destructor: the handler may compare it or forget it, nothing more.
//
//   class TBone  { TLinks<TBone, TCollider> FColliders{this}; };
//   class TCollider { TLinks<TCollider, TBone> FBone{this}; };   // FBone.Set(&bone->FColliders)
//
// Kind tells apart several kinds of link between the same two classes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/scopes.h"

namespace engine3d {

template <class TOwner, class TPeer, int Kind = 0>
class TLinks {
public:
  using TPeerEnd = TLinks<TPeer, TOwner, Kind>;
  // Told that the peer's side undid the link.
  using THandler = void (TOwner::*)(TPeer* Peer);

  explicit TLinks(TOwner* Owner, THandler OnUnlinked = nullptr) : FOwner(Owner), FOnUnlinked(OnUnlinked) {}
  // The peers told of the end may reach handlers (a buffer told its camera went notifies).
  ~TLinks() {
    const platform::TDestructorScope ending;
    UnlinkAll();
  }
  TLinks(const TLinks&) = delete;
  TLinks& operator=(const TLinks&) = delete;

  TOwner* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FPeers.size()); }
  bool Empty() const { return FPeers.empty(); }
  // In the order the links were made.
  const std::vector<TPeer*>& Peers() const { return FPeers; }
  TPeer* Peer(int32_t I) const { return FPeers[static_cast<size_t>(I)]; }
  // The one peer of an end that holds at most one, or null.
  TPeer* Single() const { return FPeers.empty() ? nullptr : FPeers.front(); }
  bool IsLinked(const TPeer* P) const { return std::find(FPeers.begin(), FPeers.end(), P) != FPeers.end(); }
  // Searches the end with fewer links, so that linking many single ends to one is linear.
  bool IsLinked(const TPeerEnd& End) const {
    return End.FEnds.size() < FEnds.size() ? End.IndexOf(*this) >= 0 : IndexOf(End) >= 0;
  }

  // Links both ends, the new peer last on each side; nothing when they are linked already.
  void Link(TPeerEnd& End) {
    if (IsLinked(End)) return;
    Append(End);
    End.Append(*this);
  }
  // For an end that holds at most one peer: undoes the link it has (the peer is told) and
  // links End instead, or nothing for null.
  void Set(TPeerEnd* End) {
    if (End && FPeers.size() == 1 && FEnds.front() == End) return;
    UnlinkAll();
    if (End) Link(*End);
  }
  // Undoes the link at both ends; the peer is told.
  void Unlink(TPeerEnd& End) {
    if (!Drop(End)) return;
    End.Drop(*this);
    End.Told(FOwner);
  }
  // Undoes every link, last first; each peer is told.
  void UnlinkAll() {
    while (!FEnds.empty()) {
      TPeerEnd* end = FEnds.back();
      FEnds.pop_back();
      FPeers.pop_back();
      end->Drop(*this);
      end->Told(FOwner);
    }
  }

private:
  friend TPeerEnd;

  // From the last link: ends mostly go in the reverse order they came (a tree freed child by
  // child), so that undoing many links of one end stays linear.
  std::ptrdiff_t IndexOf(const TPeerEnd& End) const {
    const auto it = std::find(FEnds.rbegin(), FEnds.rend(), &End);
    return it == FEnds.rend() ? -1 : FEnds.rend() - it - 1;
  }
  void Append(TPeerEnd& End) {
    FEnds.push_back(&End);
    FPeers.push_back(End.FOwner);
  }
  bool Drop(const TPeerEnd& End) {
    const std::ptrdiff_t i = IndexOf(End);
    if (i < 0) return false;
    FEnds.erase(FEnds.begin() + i);
    FPeers.erase(FPeers.begin() + i);
    return true;
  }
  void Told(TPeer* Peer) {
    if (FOnUnlinked) (FOwner->*FOnUnlinked)(Peer);
  }

  TOwner* FOwner;
  THandler FOnUnlinked;
  std::vector<TPeerEnd*> FEnds;
  std::vector<TPeer*> FPeers;  // the owners of FEnds, in step
};

}  // namespace engine3d
