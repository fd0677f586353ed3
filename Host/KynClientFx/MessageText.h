// The text of a message as the hub writes it out.
#pragma once

#include "Clustrel/host/Messages.h"

// The compact JSON of the message's document.
Utf8String ToJsonText(RapidJsonMessage const& message);
