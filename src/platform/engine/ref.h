#pragma once
// Short include name for the object handle.
#include "platform/engine/object_ref.h"
