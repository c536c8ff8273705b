// Everything the game may call in the media layer.
#pragma once

#include "media/file/file.h"
#include "media/image/image.h"
#include "media/input/input.h"
#include "media/memory/memory.h"
#include "media/random/random.h"
#include "media/runtime/program_log.h"
#include "media/runtime/runtime.h"
#include "media/sound/sound.h"
