// Huffman trees in the decoder state's node store, as the compressed loaders use them: a
// tree is built from 16 code-length counts followed by the symbols in code order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

void RAWClearNodes(TIERAWState& S);
// Takes the next node of the store; a full store aborts the read with ": decoder table overflow".
int32_t RAWNewNode(TIERAWState& S);

// Builds one tree at the next free node (its root) from Source[0..Length); returns the
// position after the last symbol used, so that trees can be built from consecutive sources.
// Counts that call for more symbols than Length holds give symbol 0 and abort the read.
size_t MakeHuffmanTree(TIERAWState& S, const uint8_t* Source, size_t Length);

// Walks from Root, one bit a step, to a node without children and returns its symbol.
inline int32_t RAWHuffDecode(TIERAWState& S, int32_t Root) {
  int32_t n = Root;
  while (S.Nodes[n].Branch[0] >= 0) n = S.Nodes[n].Branch[RAWGetBits(S, 1)];
  return S.Nodes[n].Leaf;
}

// The difference of a decoded length: Len bits, negative when their top bit is clear.
inline int32_t RAWHuffDiff(TIERAWState& S, int32_t Len) {
  if (Len <= 0) return 0;
  if (Len > 16) Len = 16;  // only damaged tables ask for more
  int32_t d = int32_t(RAWGetBits(S, Len));
  if ((d & (1 << (Len - 1))) == 0) d -= (1 << Len) - 1;
  return d;
}

// The two trees of the CIFF compressed data for table set n (0..2): first tree at node 0,
// second at S.SecondRoot.
void InitCIFFDecoder(TIERAWState& S, int32_t n);

}  // namespace imaging
