// The clusters that continue deleted FAT folders, as a recovery log carries them after its tables.
#pragma once

#include "model/directory_continuations.hpp"
#include "recoverylog/value_stream.hpp"

namespace pellora {

// Written after everything else, and only when the search joined clusters to folders: a log
// without them stays as it always was, and a reader that stops after the tables loads the rest.
// Layout: text tag, u64 folder count, then per folder u64 Cluster0Start, u32 first cluster, u32
// cluster count and the clusters as u32.
void WriteContinuationSection(LogValueWriter& out, const DirectoryContinuations& continuations);

// Reads the section when the log goes on with it; a log that ends before it (or goes on with
// anything else) holds none. Counts are held against the bytes that are left.
void ReadContinuationSection(LogValueReader& in, DirectoryContinuations& continuations);

}  // namespace pellora
