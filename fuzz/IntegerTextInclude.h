#pragma once
// Where the integer-text reader lives; the one place the fuzz targets name it.
#include "decode/IntegerText.h"
