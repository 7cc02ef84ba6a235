// Boundary capture and stuck-car recovery.
#pragma once

// Clears the wall-stuck flag of the race's cars.
void ClearWallStuckFlags();
