// Car-to-car collision: the contact state of every pair of cars.
#pragma once

void ClearCarPairs();
