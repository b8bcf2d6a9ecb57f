#include "level/DestroiGO.h"

ZB_REGISTER_COMPONENT(DestroiGO)

void DestroiGO::Start() { zb::Destroy(gameObject(), Tempo); }
