// Which folder each later directory cluster continues, weighed by the evidence the clusters hold.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fat/continuation_cluster.hpp"

namespace pellora {

// Where the continuation clusters went.
struct ContinuationJoin {
  // A folder (by its first cluster) and the clusters that continue its directory, in order.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> continued;
  // Clusters that no folder could be found for, as directories of their own: their clusters in
  // order, the first standing for the directory. Sorted by that first cluster.
  std::vector<std::vector<std::uint32_t>> lost;
};

// Joins each continuation cluster to the directory it continues, the strongest evidence first:
//  1. a long name whose parts end one directory's last cluster and go on, up to their 8.3 entry,
//     at the start of this one (checksum, ordinals, extension, the 8.3 name the long name gives);
//     a cluster that begins with the rest of a cut name follows nothing else;
//  2. numbered names that go on: the directory's last name is numbered right before this
//     cluster's first ("IMG_0041.JPG", then "IMG_0042.JPG");
//  3. the first clusters of the files: a folder grows between the files written into it, so the
//     cluster follows the folder whose last file came before its first one, with as many files of
//     other folders written between the two as usually come between two of its own;
//  4. the cluster right after the directory's last known cluster on the disk.
// Several directories that fit by one kind of evidence are told apart by the weaker ones. Only a
// directory whose last known cluster is full (no end marker) goes on. Clusters are weighed in disk
// order, as a directory takes them, so that a folder's later clusters see its earlier ones joined;
// a cluster that follows no directory begins a lost one, which later clusters may continue.
// folders: the first clusters of the folders whose FAT chain is gone (deleted folders);
// continuations: the clusters that passed the continuation test and that the FAT holds free;
// known_files: the first clusters of every file and folder any directory cluster names, sorted.
// Each cluster goes to one directory at most; the work grows with the number of clusters (each
// weighs a bounded number of directories), however their entries point at each other.
ContinuationJoin JoinContinuations(const std::vector<DirectoryClusterFacts>& folders,
                                   const std::vector<DirectoryClusterFacts>& continuations,
                                   const std::vector<std::uint32_t>& known_files);

}  // namespace pellora
