#include "progress/BotaoFases.h"

ZB_REGISTER_COMPONENT(BotaoFases)
