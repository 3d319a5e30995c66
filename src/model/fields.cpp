#include "model/fields.h"

#include "model/channel.h"
