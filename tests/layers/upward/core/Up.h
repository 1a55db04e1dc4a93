#pragma once
// A core header that reaches up into the windows.
#include "app/Window.h"
#include "files/Down.h"
