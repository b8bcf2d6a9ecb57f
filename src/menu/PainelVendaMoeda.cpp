#include "menu/PainelVendaMoeda.h"

#include "menu/ControleMenu.h"

void PainelVendaMoeda::ComprarMoeda() {
    // Opening the pack confirmation plays no sound.
    if (ControleMenu* menu = ControleMenu::instance.get()) menu->AbrirPainelCompraMoeda(id);
}
