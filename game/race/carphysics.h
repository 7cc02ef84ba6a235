// The car physics step of one race tick.
#pragma once

void StepCarPhysics();
