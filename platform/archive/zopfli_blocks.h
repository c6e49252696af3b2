// zopfli's optimal parse, in Deflate blocks chosen by a split search of our
// own. zopfli's block splitter prices every candidate with its exact block
// size, whose tree-encoding search costs a fixed ~0.2 ms per call, and scans
// small inputs position by position: most of its time on small entries. The
// search here scans split points priced from histograms (length-limited code
// lengths, a plain run-length tree size), prices only the best one's
// neighbourhood exactly, and hands each chosen block to zopfli to encode.
#pragma once

#include <cstddef>

#include "platform/archive/deflate_engine.h"

namespace archive {

/// data[history, size) as Deflate blocks (final when `last`), with
/// data[0, history) as the window, `iterations` zopfli passes per block; the
/// blocks are cut where the greedy or one optimal parse prices best.
BitStream ZopfliInOwnBlocks(const unsigned char* data, std::size_t history, std::size_t size,
                            bool last, int iterations);

}  // namespace archive
