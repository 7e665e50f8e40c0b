#include "output/band_encoder.h"
