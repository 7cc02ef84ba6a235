// The sound listener: where each local player hears the race from, how loud and where to the side
// a sound at a point of the track is for them.
#pragma once
#include <cstdint>

constexpr int32_t kListenerAxisLimit = 80 << 16; // 80.0: the farthest axis difference counted
constexpr int32_t kListenerRange = 40 << 16;     // 40.0: beyond it nothing is heard
constexpr int32_t kListenerKinds = 14;

// The kind of view a listener is in: inside the car, or outside near (1) or far (2).
struct ListenerClass {
    int32_t Inside;
    int32_t Outside; // read only when Inside is 0
};

// The volume factors (16.16) of the kinds of sound in one class of view.
struct ListenerVolumeTable {
    int32_t anFactor[kListenerKinds];
};

// The kinds of sound of the volume tables.
enum ListenerKind : int32_t {
    KIND_OWN_ENGINE = 0,
    KIND_OWN_WHINE = 1,
    KIND_OTHER_ENGINES = 2,
    KIND_PLAYER_SKID = 3,
    KIND_PLAYER_EFFECT = 4,
    KIND_COMPUTER_SKID = 5,
    KIND_OTHER_EFFECT = 6,
    KIND_GRASS_LOOP = 7,
    KIND_GRASS_SKID = 8,
    KIND_GRAVEL_LOOP = 9,
    KIND_GRAVEL_SKID = 10,
    KIND_RUMBLE = 11,
    KIND_WET_LOOP = 12,
    KIND_HORN = 13,
};

// dx*dx + dz*dz in 16.16 with each absolute axis difference first limited to 80.0; height is ignored.
int32_t GroundDistanceSquared(const int32_t* a, const int32_t* b);

// Race set-up: the volume tables filled, the heading and the blast flag cleared, stereo or mono pans.
void InitListener(int32_t stereo);
int32_t GetListenerStereo();

// 0 when the point is beyond 40.0 of the player's listener; else 1 with the listener's position,
// the pan angle (4096 a turn from the listener's heading), the class and the ground distance. Any
// out pointer may be null.
int32_t GetListenerRelation(int32_t* listenerOut, const int32_t* point, int32_t* panOut,
                            ListenerClass* classOut, int32_t* distanceOut, int32_t player);
// 0-100 for a sound of the 16.16 strength at the point, for one player; 0 when not heard. The
// current class becomes that player's.
int32_t ListenerLoudness(int32_t* listenerOut, const int32_t* point, int32_t* panOut, int32_t strength,
                         int32_t player);
// The loudest of the local players (a later one winning a tie): 1 with its listener, pan angle and
// loudness when it is above 0, and the current class is that player's; else 0.
int32_t NearestListenerLoudness(int32_t* listenerOut, const int32_t* point, int32_t* panOut, int32_t strength,
                                int32_t* loudnessOut);
int32_t ListenerVolumeScale(const ListenerClass& listenerClass, int32_t kind);
// The class of the player's view: inside for the in-car, bonnet and rear views, near outside for the
// chase view, far outside for the TV cameras and the others.
ListenerClass ListenerClassOfView(int32_t player);
void SetListenerClassForPlayer(int32_t player);
const ListenerClass& GetCurrentListenerClass();
// The library pan 0-127 of a pan angle.
int32_t PanFromAngle(int32_t angle);
// 100 x (1 - |distance| / 40.0), at least 0, in 16.16.
int32_t DistanceAttenuation(int32_t distance);
// The heading from player 0's camera direction; single-player races only.
void UpdateListenerHeading();
int32_t GetListenerHeading();
// A blast halves the distance of the next listener test (event 27 sets it).
void SetListenerBlast(int32_t event);
int32_t GetListenerBlast();
