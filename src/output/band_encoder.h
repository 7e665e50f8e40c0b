// The band encoder and paper feed: bands into bit-image commands, blank
// stretches into paper feed.
#pragma once

#include "job_context.h"
