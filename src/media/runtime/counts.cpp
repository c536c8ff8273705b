// The layer's live counts, gathered from each area under the layer lock.
#include "media/counts.h"

#include "media/image/image_internal.h"
#include "media/layer.h"

MediaCounts GetMediaCounts() {
  media::FacadeGuard guard;
  MediaCounts counts;
  counts.trackedBlocks = media::TrackedBlockCount();
  counts.images = media::ImageCount();
  counts.sounds = media::SoundCount();
  counts.dataFiles = media::OpenDataFileCount();
  counts.archives = media::OpenArchiveCount();
  return counts;
}
