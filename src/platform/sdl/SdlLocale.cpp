#include "platform/sdl/SdlLocale.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace zb {

std::string PreferredLanguage() {
    std::string idioma = "English";
    // Works before SDL_Init; on Linux it reads LANGUAGE / LC_ALL / LC_MESSAGES / LANG.
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return idioma;
    if (locales[0].language && std::strcmp(locales[0].language, "pt") == 0) idioma = "Portuguese";
    SDL_free(locales);
    return idioma;
}

}  // namespace zb
