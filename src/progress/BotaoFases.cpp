#include "progress/BotaoFases.h"

