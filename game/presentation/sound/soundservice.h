// The race's sound service: the table of the loop, engine, effect, horn, music and commentary calls
// the race makes, registered at start-up.
#pragma once

void RegisterSoundService();
