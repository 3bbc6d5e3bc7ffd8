// Everything a Windows program of ours includes.
#pragma once

#include "wintypes.h"
#include "kernel.h"
#include "user.h"
#include "gdi.h"
