// The map file on disk: read as map text, replaced atomically so that a crash leaves the old or the new.
#pragma once

#include "common/file_writes.hpp"  // ReplaceFileAtomically: the map on disk is always a whole one
#include "storage/map_text.hpp"    // ReadMapFile
