// A deleted MP4 or MOV clip whose chain is gone is saved the way Video Search rebuilds a clip:
// walked cluster by cluster from its first, each sample boundary checked against its movie box
// (in its first clusters, or found among the free clusters after it), the continuation of a run
// looked for among the volume's free clusters. The file keeps its name and folder; where the walk
// proves nothing, the guess stays as it was.
#pragma once

#include <stop_token>

#include "found/found_volumes.hpp"
#include "model/file_list.hpp"

namespace pellora {

class SectorAccess;

// A video by its name whose clusters the file system no longer names.
bool GuessedVideo(const FileListRow& file, const FoundContent& content);

// For a guessed video on a volume whose boot sector and allocation can be read: where the walk
// places it at the entry's length with at least one sample checked, its walked runs (rule rebuilt,
// verdict "whole" or partial with the samples checked) and their copy in the place of the guess.
// Where the walk cannot, the guess stays, its verdict unchecked with the reason. True when content
// is a guessed video's.
bool PlaceGuessedVideo(const FoundVolumes& volumes, SectorAccess& sectors, const FileListRow& file,
                       FoundContent& content, std::stop_token stop);

}  // namespace pellora
