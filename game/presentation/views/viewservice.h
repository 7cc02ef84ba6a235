// The race's views and cameras service: the table of the scene, viewport, camera, car-detail,
// cockpit and sky calls the race makes, registered at start-up.
#pragma once

void RegisterViewService();
