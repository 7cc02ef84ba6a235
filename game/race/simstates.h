// Car simulation states: how fully each car is simulated this race.
#pragma once

void AssignCarSimStates();
