/*
 * Schedules the object's removal `Tempo` seconds ahead, from its first frame.
 */
#include "level/DestroiGO.h"

void DestroiGO::Start() { zb::Destroy(gameObject(), Tempo); }
