#include "app/ImpressaoDoLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace zb::app {

namespace {

using nlohmann::json;

/// Grid of the fingerprint, world units: pieces closer than this to the same grid point count as
/// standing in the same place.
constexpr double kGradeLayout = 0.5;

/// Keys whose values are points of the layout: one [x, y] or a list of them.
bool ChaveDePonto(const std::string& k) {
    return k == "at" || k == "from" || k == "to" || k == "start" || k == "juncao" || k == "double";
}

bool EPonto(const json& v) { return v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number(); }

/// One view of the layout: mirrored left to right or not, and shifted by (dx, dy).
struct Vista {
    bool espelho = false;
    double dx = 0, dy = 0;

    double X(double x) const { return (espelho ? -x : x) - dx; }
    double Y(double y) const { return y - dy; }
    static long Grade(double v) { return std::lround(v / kGradeLayout); }
    json Ponto(const json& p) const { return json::array({Grade(X(p[0].get<double>())), Grade(Y(p[1].get<double>()))}); }
    json Pontos(const json& v) const {
        if (EPonto(v)) return Ponto(v);
        json out = json::array();
        if (v.is_array())
            for (const json& p : v)
                if (EPonto(p)) out.push_back(Ponto(p));
        return out;
    }
};

/// Every point of the description, for the smallest x and y of a view.
void ColetarPontos(const json& j, std::vector<std::pair<double, double>>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!ChaveDePonto(it.key())) {
                ColetarPontos(it.value(), out);
                continue;
            }
            const json& v = it.value();
            if (EPonto(v)) out.emplace_back(v[0].get<double>(), v[1].get<double>());
            else if (v.is_array())
                for (const json& p : v)
                    if (EPonto(p)) out.emplace_back(p[0].get<double>(), p[1].get<double>());
        }
    } else if (j.is_array()) {
        for (const json& e : j) ColetarPontos(e, out);
    }
}

double Numero(const json& j, const char* chave, double padrao) {
    return j.is_object() && j.contains(chave) && j[chave].is_number() ? j[chave].get<double>() : padrao;
}

/// An angle in whole degrees from 0 to 359.
long Graus(double a) {
    long g = std::lround(std::fmod(a, 360.0));
    return g < 0 ? g + 360 : g % 360;
}

/// A lock, told by how it lies in the world: a lock at 180 degrees with its handle on its left is
/// the same lock as one at 0 degrees with its handle on the right.
json Trava(const json& t, const Vista& v) {
    json o = json::object();
    if (!t.is_object()) return o;
    if (t.contains("at") && EPonto(t["at"])) o["at"] = v.Ponto(t["at"]);
    if (t.contains("double") && EPonto(t["double"])) o["double"] = v.Ponto(t["double"]);
    long angulo = Graus(Numero(t, "angle", 0));
    bool horizontal = angulo == 0 || angulo == 180;
    bool vertical = angulo == 90 || angulo == 270;
    bool invertida = angulo == 180 || angulo == 270;  // the lock's own +axis points to world -x or -y
    o["eixo"] = horizontal ? "x" : vertical ? "y" : std::to_string(angulo);
    std::string lado = t.value("handle", "none");
    if (lado == "left" || lado == "right") {
        bool mais = (lado == "right") != invertida;  // the handle toward world +x or +y
        if (horizontal && v.espelho) mais = !mais;
        o["handle"] = mais ? "+" : "-";
    } else {
        o["handle"] = lado;
    }
    double posFerro = Numero(t, "PosFerro", 0) * (invertida ? -1 : 1);
    if (horizontal && v.espelho) posFerro = -posFerro;
    o["PosFerro"] = Vista::Grade(posFerro);
    o["tamanhoFerro"] = std::lround(Numero(t, "tamanhoFerro", 1) * 100);
    o["QtdGuias"] = std::lround(Numero(t, "QtdGuias", 1));
    return o;
}

json ZonaDeForca(const json& f, const Vista& v) {
    json o = json::object();
    if (!f.is_object()) return o;
    if (f.contains("at") && EPonto(f["at"])) o["at"] = v.Ponto(f["at"]);
    if (f.contains("size") && EPonto(f["size"]))
        o["size"] = json::array({Vista::Grade(f["size"][0].get<double>()), Vista::Grade(f["size"][1].get<double>())});
    double a = Numero(f, "forceAngle", 0);
    o["forceAngle"] = Graus(v.espelho ? 180 - a : a);
    o["forceMagnitude"] = std::lround(Numero(f, "forceMagnitude", 1) * 100);
    return o;
}

/// A piece of the layout other than a lock or a force zone: its points in the view, its other
/// fields as they stand, less what does not count.
json Peca(const json& j, const Vista& v) {
    if (j.is_array()) {
        json out = json::array();
        for (const json& e : j) out.push_back(Peca(e, v));
        return out;
    }
    if (!j.is_object()) return j;
    json o = json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        // Names of junction branches, the gas speed and the cracked pipe's screen effect.
        if (k == "//" || k == "id" || k == "under" || k == "tempo" || k == "GasTela") continue;
        if (k == "size" && EPonto(it.value()))
            o[k] = json::array({Vista::Grade(it.value()[0].get<double>()), Vista::Grade(it.value()[1].get<double>())});
        else if (k == "linhas" && it.value().is_array())
            o[k] = it.value().size();  // path numbers change with the order of the paths
        else if (ChaveDePonto(k)) o[k] = v.Pontos(it.value());
        else o[k] = Peca(it.value(), v);
    }
    if (j.contains("under")) o["ramo"] = true;
    return o;
}

/// A list of the description as sorted texts: the order of its items does not count.
std::string Lista(const json& d, const char* chave, const Vista& v, json (*forma)(const json&, const Vista&)) {
    if (!d.contains(chave)) return "";
    const json& lista = d[chave];
    std::vector<std::string> itens;
    if (lista.is_array())
        for (const json& e : lista) itens.push_back(forma(e, v).dump());
    else
        itens.push_back(forma(lista, v).dump());  // "hero" may be one object
    std::sort(itens.begin(), itens.end());
    std::string out = std::string(chave) + ":";
    for (const std::string& i : itens) out += i + ";";
    return out + "\n";
}

/// The parts of a description that make its layout.
constexpr const char* kSecoes[] = {"pipes", "paths", "locks", "hero", "enemies", "leaks", "junctions", "forces"};

std::string Texto(const json& d, const Vista& v) {
    std::string out;
    out += Lista(d, "pipes", v, Peca);
    out += Lista(d, "paths", v, Peca);
    out += Lista(d, "locks", v, Trava);
    out += Lista(d, "hero", v, Peca);
    out += Lista(d, "enemies", v, Peca);
    out += Lista(d, "leaks", v, Peca);
    out += Lista(d, "junctions", v, Peca);
    out += Lista(d, "forces", v, ZonaDeForca);
    out += "QtdPuxadores:" + std::to_string(std::lround(Numero(d, "QtdPuxadores", 0))) + "\n";
    return out;
}

Vista VistaDe(const std::vector<std::pair<double, double>>& pontos, bool espelho) {
    Vista v;
    v.espelho = espelho;
    if (pontos.empty()) return v;
    // Shifted so that the leftmost and lowest points lie on the grid's zero lines.
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    for (auto [x, y] : pontos) {
        minX = std::min(minX, espelho ? -x : x);
        minY = std::min(minY, y);
    }
    v.dx = minX;
    v.dy = minY;
    return v;
}

}  // namespace

std::string TextoDoLayout(const json& descricao) {
    if (!descricao.is_object()) return "";
    std::vector<std::pair<double, double>> pontos;
    for (const char* secao : kSecoes)
        if (descricao.contains(secao)) ColetarPontos(descricao[secao], pontos);
    std::string direto = Texto(descricao, VistaDe(pontos, false));
    std::string espelhado = Texto(descricao, VistaDe(pontos, true));
    return std::min(direto, espelhado);
}

std::string ImpressaoDoLayout(const json& descricao) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : TextoDoLayout(descricao)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char texto[17];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(h));
    return texto;
}

}  // namespace zb::app
