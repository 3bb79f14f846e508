#include "look/lookprobe.h"
