// Decoding ahead of a load: a worker thread of the layer that decodes the
// bytes of a file (read by the caller) while the game goes on, so that the
// load itself only takes the finished pixels or samples. A load that finds
// its decode still running waits for it; one that finds none decodes as
// usual. Either way it makes the same thing: only the time differs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media {

using AheadResult = std::shared_ptr<void>;
// Runs on the worker without the layer lock: it may touch nothing of the
// layer but what it captured.
using AheadJob = std::function<AheadResult()>;

// Queues `job` under `key` unless a job of that key is already queued,
// running or finished and not yet taken.
void DecodeAheadQueue(const std::string& key, AheadJob job);
// The result of the job queued under `key` (waiting for it when needed),
// which is then forgotten; null when none was queued or the job failed.
AheadResult DecodeAheadTake(const std::string& key);
// Drops every queued and finished job, waits for the running one and ends
// the worker (MediaEnd).
void DecodeAheadShutdown();

// Reads the data file at `path` now (the caller holds the layer lock) and
// queues `decode` of its bytes under `key`. False when the file cannot be
// opened or read; true without reading when `key` is already queued, running
// or waiting to be taken, or when no worker can run on this platform.
using AheadDecode = std::function<AheadResult(const std::vector<uint8_t>& bytes)>;
bool DecodeFileAhead(const std::string& key, const char* path, AheadDecode decode);

}  // namespace media
