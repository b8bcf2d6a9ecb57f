#include "app/LevelGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "app/Commands.h"
#include "app/Game.h"
#include "level/ControleDeJogo.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

namespace zb::app {

using nlohmann::json;

namespace {

// ---- sizes of what is drawn, world units ------------------------------------------------------

constexpr double kLarguraCano = 0.6;        // a pipe's width
constexpr double kFolgaCanos = 0.15;        // the least gap between two pipes that do not meet
constexpr double kGuiaAoLongo = 0.8;        // a lock's guide, along the lock
constexpr double kGuiaAtravessado = 0.5;    // and across it
constexpr double kArcoMeio = 0.15;          // half a handle, along the lock
constexpr double kDistanciaArco = 0.3779343;  // a handle's offset from the bar's middle, per length factor
constexpr double kPersonagemX = 1.1;        // Zubiru and the enemies
constexpr double kPersonagemY = 1.3;
constexpr double kAlturaPadrao = 8.0;       // the default camera's half height
constexpr double kAspecto = 9.0 / 16.0;     // the portrait screen
// The level interface covers the top (countdown, pause) and the bottom (handle stock) bands.
constexpr double kMargemCima = 1.7;
constexpr double kMargemBaixo = 2.0;
constexpr double kMargemLado = 0.05;
/// Grips of two locks closer than this cannot be told apart by a fingertip: a 9 mm fingertip on a
/// 6-inch phone, whose 16 units of height fill about 13 cm.
constexpr double kDistanciaDedo = 1.1;
constexpr double kToca = 0.3;               // a pipe that ends or passes this close to a guide runs through it
constexpr int kTentativas = 40;             // places tried for one piece of a candidate

// ---- deterministic random numbers ---------------------------------------------------------------
// The standard distributions may differ between libraries; these do not.

std::uint64_t Misturar(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
int Entre(std::mt19937_64& rng, int a, int b) { return a + static_cast<int>(rng() % static_cast<std::uint64_t>(b - a + 1)); }
double Real(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }
bool Chance(std::mt19937_64& rng, double p) { return Real(rng) < p; }
/// A multiple of `passo` from a to b.
double Grade(std::mt19937_64& rng, double a, double b, double passo) {
    int n = static_cast<int>(std::floor((b - a) / passo + 1e-9));
    return a + passo * Entre(rng, 0, std::max(0, n));
}
double R2(double v) { return std::round(v * 100.0) / 100.0; }
json Pt(double x, double y) { return json::array({R2(x), R2(y)}); }

// ---- geometry -------------------------------------------------------------------------------

struct P {
    double x = 0, y = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, double k) { return {a.x * k, a.y * k}; }
double Dist(P a, P b) { return std::hypot(a.x - b.x, a.y - b.y); }

double DistPontoSeg(P p, P a, P b) {
    P d = b - a;
    double l2 = d.x * d.x + d.y * d.y;
    double t = l2 > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / l2, 0.0, 1.0) : 0.0;
    return Dist(p, a + d * t);
}
double Cruz(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
bool Cruzam(P a, P b, P c, P d) {
    double d1 = Cruz(c, d, a), d2 = Cruz(c, d, b), d3 = Cruz(a, b, c), d4 = Cruz(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}
double DistSegSeg(P a, P b, P c, P d) {
    if (Cruzam(a, b, c, d)) return 0;
    return std::min({DistPontoSeg(a, c, d), DistPontoSeg(b, c, d), DistPontoSeg(c, a, b), DistPontoSeg(d, a, b)});
}

/// An axis-aligned box.
struct Caixa {
    P min, max;
    bool Sobrepoe(const Caixa& o, double folga = 0) const {
        return min.x < o.max.x + folga && o.min.x < max.x + folga && min.y < o.max.y + folga && o.min.y < max.y + folga;
    }
};
Caixa CaixaEm(P c, double w, double h) { return {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}}; }
/// The box a pipe covers from a to b.
Caixa CaixaDoCano(P a, P b) {
    double m = kLarguraCano / 2;
    return {{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m}, {std::max(a.x, b.x) + m, std::max(a.y, b.y) + m}};
}
/// Distance from a box to a segment (0 when they meet).
bool CaixaTocaSeg(const Caixa& c, P a, P b, double raio) {
    Caixa g{{c.min.x - raio, c.min.y - raio}, {c.max.x + raio, c.max.y + raio}};
    auto dentro = [&](P p) { return p.x > g.min.x && p.x < g.max.x && p.y > g.min.y && p.y < g.max.y; };
    if (dentro(a) || dentro(b)) return true;
    P q[4] = {{g.min.x, g.min.y}, {g.max.x, g.min.y}, {g.max.x, g.max.y}, {g.min.x, g.max.y}};
    for (int i = 0; i < 4; ++i)
        if (Cruzam(a, b, q[i], q[(i + 1) % 4])) return true;
    return false;
}

P LerP(const json& v) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return {};
    return {v[0].get<double>(), v[1].get<double>()};
}

/// One straight run of pipe.
struct Trecho {
    P a, b;
    int grupo;          ///< the path (from 1) whose gas runs in it, 0 for a pipe with no gas head
    std::string nome;   ///< "path 2", "pipe 1"
};

/// A lock as it is drawn.
struct TravaVista {
    std::vector<P> guias;
    Caixa caixa;
    std::vector<P> pegas;  ///< where a finger takes it: its handle, or both slots when it has none
    P carro, eixo;         ///< the bar's middle, and the unit along the lock
    double tamanho = 1;
    int lado = 0;          ///< the handle toward -eixo (-1), +eixo (+1), or none (0)
};

TravaVista VerTrava(const json& t) {
    TravaVista v;
    P em = LerP(t.value("at", json()));
    double angulo = t.value("angle", 0.0);
    bool horizontal = angulo == 0 || angulo == 180;
    if (t.value("PosCerta", true)) {
        if (horizontal) em.x = TravaNew::ArredondarPar(static_cast<float>(em.x));
        else em.y = TravaNew::ArredondarPar(static_cast<float>(em.y));
    }
    double rad = angulo * 3.14159265358979 / 180.0;
    P u{std::round(std::cos(rad)), std::round(std::sin(rad))};
    double tamanho = t.value("tamanhoFerro", 1.0);
    P carro = em + u * t.value("PosFerro", 0.0);
    v.guias.push_back(em);
    if (t.contains("double")) v.guias.push_back(LerP(t["double"]));
    double meio = std::max(tamanho / 2, kDistanciaArco * tamanho + kArcoMeio);
    std::vector<P> cantos = {carro - u * meio, carro + u * meio};
    for (P g : v.guias) {
        cantos.push_back(g - u * (kGuiaAoLongo / 2));
        cantos.push_back(g + u * (kGuiaAoLongo / 2));
    }
    P n{-u.y, u.x};
    v.caixa = {{1e9, 1e9}, {-1e9, -1e9}};
    for (P c : cantos)
        for (double s : {-1.0, 1.0}) {
            P q = c + n * (s * kGuiaAtravessado / 2);
            v.caixa.min = {std::min(v.caixa.min.x, q.x), std::min(v.caixa.min.y, q.y)};
            v.caixa.max = {std::max(v.caixa.max.x, q.x), std::max(v.caixa.max.y, q.y)};
        }
    std::string lado = t.value("handle", "none");
    P esq = carro - u * (kDistanciaArco * tamanho), dir = carro + u * (kDistanciaArco * tamanho);
    if (lado == "left") v.pegas = {esq};
    else if (lado == "right") v.pegas = {dir};
    else v.pegas = {esq, dir};
    v.carro = carro;
    v.eixo = u;
    v.tamanho = tamanho;
    v.lado = lado == "left" ? -1 : lado == "right" ? 1 : 0;
    return v;
}

/// The runs of pipe of a description, paths first.
std::vector<Trecho> Trechos(const json& d) {
    std::vector<Trecho> out;
    std::map<std::string, P> juncoes;
    std::map<std::string, int> donoDaJuncao;
    int n = 0;
    for (const json& c : d.value("paths", json::array())) {
        ++n;
        int grupo = n;
        P anterior;
        if (c.contains("under")) {
            std::string id = c["under"].is_string() ? c["under"].get<std::string>() : "";
            anterior = juncoes.count(id) ? juncoes[id] : P{};
            grupo = donoDaJuncao.count(id) ? donoDaJuncao[id] : n;
        } else {
            anterior = LerP(c.value("start", json()));
        }
        for (const json& p : c.value("pieces", json::array())) {
            std::vector<P> pontos;
            const json& to = p.value("to", json());
            if (p.value("cano", "") == "reto") pontos.push_back(LerP(to));
            else if (to.is_array())
                for (const json& q : to) pontos.push_back(LerP(q));
            if (p.value("cano", "") == "Y" && p.contains("id") && p["id"].is_string()) {
                juncoes[p["id"].get<std::string>()] = p.contains("juncao") ? LerP(p["juncao"]) : (pontos.empty() ? P{} : pontos[0]);
                donoDaJuncao[p["id"].get<std::string>()] = grupo;
            }
            for (P q : pontos) {
                if (Dist(q, anterior) > 1e-4) out.push_back({anterior, q, grupo, "path " + std::to_string(n)});
                anterior = q;
            }
        }
    }
    int k = 0;
    for (const json& c : d.value("pipes", json::array())) {
        ++k;
        out.push_back({LerP(c.value("from", json())), LerP(c.value("to", json())), 0, "pipe " + std::to_string(k)});
    }
    return out;
}

bool Encostam(const Trecho& a, const Trecho& b) {
    constexpr double e = 0.01;
    return DistPontoSeg(a.a, b.a, b.b) < e || DistPontoSeg(a.b, b.a, b.b) < e || DistPontoSeg(b.a, a.a, a.b) < e ||
           DistPontoSeg(b.b, a.a, a.b) < e;
}

/// The characters of a description: name and place.
std::vector<std::pair<std::string, P>> Personagens(const json& d) {
    std::vector<std::pair<std::string, P>> out;
    const json h = d.value("hero", json());
    json herois = h.is_array() ? h : h.is_object() ? json::array({h}) : json::array();
    int i = 0;
    for (const json& um : herois) out.push_back({"hero " + std::to_string(++i), LerP(um.value("at", json()))});
    i = 0;
    for (const json& e : d.value("enemies", json::array())) out.push_back({"enemy " + std::to_string(++i), LerP(e.value("at", json()))});
    return out;
}

/// True when a bar pulled toward its handle (either way for a lock that has none) runs into a pipe
/// that is not its own or into a character before it has cleared its guide: such a lock can
/// never open, and a layout made of them is refused before the solver sees it.
bool BarraPresa(const json& d) {
    std::vector<Trecho> trechos = Trechos(d);
    auto personagens = Personagens(d);
    for (const json& t : d.value("locks", json::array())) {
        TravaVista v = VerTrava(t);
        auto presa = [&](int sentido) {
            P ponta = v.carro + v.eixo * (sentido * v.tamanho / 2);
            // It slides until its far end has cleared the guide: half its length and half a guide.
            P longe = ponta + v.eixo * (sentido * (v.tamanho / 2 + kGuiaAoLongo / 2 + 0.2 + Dist(v.carro, v.guias[0])));
            P n{-v.eixo.y, v.eixo.x};
            Caixa c{{std::min(ponta.x, longe.x), std::min(ponta.y, longe.y)}, {std::max(ponta.x, longe.x), std::max(ponta.y, longe.y)}};
            c.min = c.min - P{std::fabs(n.x), std::fabs(n.y)} * 0.12;
            c.max = c.max + P{std::fabs(n.x), std::fabs(n.y)} * 0.12;
            for (const Trecho& tr : trechos) {
                bool proprio = false;
                for (P g : v.guias)
                    if (DistPontoSeg(g, tr.a, tr.b) < kToca) proprio = true;
                if (!proprio && CaixaTocaSeg(c, tr.a, tr.b, kLarguraCano / 2)) return true;
            }
            for (auto& [nome, em] : personagens)
                if (c.Sobrepoe(CaixaEm(em, kPersonagemX, kPersonagemY))) return true;
            return false;
        };
        if (v.lado != 0 ? presa(v.lado) : (presa(-1) && presa(1))) return true;
    }
    return false;
}

// ---- the pieces a candidate is laid out from ----------------------------------------------------

/// A candidate under construction.
struct Planta {
    json d = json::object();
    int puxadoresPrecisos = 0;  ///< bare locks the player has to open
    bool temHeroi = false;

    json& Lista(const char* k) {
        if (!d.contains(k)) d[k] = json::array();
        return d[k];
    }
    /// The path added next is path n.
    int ProximoCaminho() { return static_cast<int>(Lista("paths").size()) + 1; }
};

enum class Alvo { Inimigo, Heroi, Vazamento };

struct Gerador {
    std::mt19937_64& rng;
    const PedidoGerador& pedido;
    Planta pl;
    double topo = 4.5;
    std::vector<double> colunas;  ///< x of the feeds from the tank

    bool Pode(Mecanica m) const { return pedido.permitidas.count(m) || pedido.exigidas.count(m); }

    /// A lock across the feed at (x, y): its kind spends about `orcamento` moves; returns the moves
    /// it is expected to take.
    int TravaDeEntrada(json& lock, int orcamento, bool armadilha) {
        int gasto = 1;
        lock["angle"] = 0;
        lock["handle"] = Chance(rng, 0.5) ? "left" : "right";
        gasto += TirarPuxador(lock, orcamento, armadilha, armadilha ? 0.35 : 0.45);
        gasto += Alongar(lock, orcamento, armadilha ? 0.4 : 0.9);
        return gasto;
    }

    /// With chance `chance`, where the level may have bare locks and `orcamento` allows, takes the
    /// handle off `lock`: it then needs a spare handle, one move more. Returns the moves it adds
    /// and takes them from `orcamento`.
    int TirarPuxador(json& lock, int& orcamento, bool armadilha, double chance) {
        if (!(Pode(Mecanica::SemArco) && orcamento >= 2 && Chance(rng, chance))) return 0;
        lock["handle"] = "none";
        if (!armadilha) ++pl.puxadoresPrecisos;
        --orcamento;
        return 1;
    }

    /// With chance `chance`, where the level may have long locks and `orcamento` allows, makes
    /// `lock` a long bar. A bar of length 3 in 5 steps takes three pulls, in 6 or 7 steps four;
    /// of length 2 in 3 steps, two. Returns the moves it adds to the lock's one.
    int Alongar(json& lock, int orcamento, double chance) {
        if (!(Pode(Mecanica::Longa) && orcamento >= 2 && Chance(rng, chance))) return 0;
        if (orcamento >= 4) {
            lock["tamanhoFerro"] = 3;
            lock["QtdGuias"] = Entre(rng, 6, 7);
            return 3;
        }
        if (orcamento == 3) {
            lock["tamanhoFerro"] = 3;
            lock["QtdGuias"] = 5;
            return 2;
        }
        lock["tamanhoFerro"] = 2;
        lock["QtdGuias"] = 3;
        return 1;
    }

    /// Adds a feed from the tank at column x down to a lock at height y; the path's head waits
    /// above the lock.
    P Alimentar(double x, double y) {
        pl.Lista("pipes").push_back({{"from", Pt(x, topo)}, {"to", Pt(x, y + 0.25)}});
        colunas.push_back(x);
        return {x, y + 0.25};
    }

    /// The way from `de` down to a target; the points after `de` and where the target stands.
    /// Returns false when it found no way inside the screen.
    struct Caminho {
        std::vector<P> pontos;
        P alvo;
        P vazamento;
        bool temVazamento = false;
        std::optional<std::pair<P, int>> serie;  ///< a bend where an upright lock can sit, and the way along it
    };

    /// A way sideways from x: mostly toward the middle, never off the wall.
    double Lado(double x, double de, double ate) {
        double passo = Grade(rng, de, ate, 0.2);
        double sinal = x > 0.5 ? (Chance(rng, 0.8) ? -1 : 1) : x < -0.5 ? (Chance(rng, 0.8) ? 1 : -1) : (Chance(rng, 0.5) ? -1 : 1);
        if (std::fabs(x + sinal * passo) > 3.7) sinal = -sinal;
        return x + sinal * passo;
    }

    Caminho Rota(P de, Alvo alvo, bool comCurva = false) {
        Caminho c;
        double fundo = -4.4;
        int forma = comCurva ? Entre(rng, 1, 2) : Entre(rng, 0, alvo == Alvo::Vazamento ? 1 : 3);
        if (alvo == Alvo::Vazamento) {
            // Down, then sideways into the crack.
            double y = Grade(rng, -3, de.y - 1.25, 1);
            double dx = Lado(de.x, 1.0, 1.6) - de.x;
            c.pontos = {{de.x, y}, {de.x + dx, y}};
            c.vazamento = {de.x + dx + (dx > 0 ? 0.3 : -0.3), y};
            c.temVazamento = true;
            c.alvo = c.vazamento;
            return c;
        }
        if (forma == 0) {
            c.pontos = {{de.x, fundo}};
        } else if (forma <= 2) {
            // One bend, on a whole height so an upright lock can sit on it.
            double y = Grade(rng, -3, std::min(1.0, de.y - 1.25), 1);
            double x = Lado(de.x, 1.6, 3.0);
            c.pontos = {{de.x, y}, {x, y}, {x, fundo}};
            c.serie = std::pair{P{de.x, y}, static_cast<int>(std::round(x - de.x))};
        } else {
            // Under the wall and up onto a ledge.
            double y = Grade(rng, -3.6, -2.6, 0.2);
            double x = Lado(de.x, 1.4, 2.4);
            double topoBorda = y + Grade(rng, 1.4, 2.2, 0.2);
            c.pontos = {{de.x, y}, {x, y}, {x, topoBorda}};
            c.alvo = {x, topoBorda + 0.2};
            return c;
        }
        c.alvo = {c.pontos.back().x, fundo - 0.2};
        return c;
    }

    void PorAlvo(Alvo alvo, P em, const Caminho& c) {
        if (alvo == Alvo::Inimigo) {
            pl.Lista("enemies").push_back({{"at", Pt(em.x, em.y)}});
        } else if (alvo == Alvo::Heroi) {
            pl.Lista("hero").push_back({{"at", Pt(em.x, em.y)}});
            pl.temHeroi = true;
        } else if (c.temVazamento) {
            pl.Lista("leaks").push_back({{"at", Pt(c.vazamento.x, c.vazamento.y)}, {"size", Pt(0.8, 0.8)}, {"GasTela", true}});
        }
    }

    json Pecas(const std::vector<P>& pontos) {
        json pecas = json::array();
        for (P p : pontos) pecas.push_back({{"cano", "reto"}, {"to", Pt(p.x, p.y)}});
        return pecas;
    }

    /// An upright lock on the bend of `c` (a run sideways at a whole height); the moves it adds.
    int Serie(const Caminho& c, bool armadilha, int orcamento = 2) {
        if (!c.serie || !Pode(Mecanica::Serie)) return 0;
        auto [inicio, dx] = *c.serie;
        if (std::abs(dx) < 2) return 0;
        double x = inicio.x + (dx > 0 ? 1 : -1) * Grade(rng, 1.0, std::abs(dx) - 0.8, 0.2);
        // The bar slides up from a low bend and down from a high one, where the wall is free.
        const char* lado = inicio.y <= -1 ? "right" : inicio.y >= 1 ? "left" : (Chance(rng, 0.5) ? "left" : "right");
        json lock = {{"at", Pt(x, inicio.y)}, {"angle", 90}, {"handle", lado}};
        int gasto = 1;
        gasto += TirarPuxador(lock, orcamento, armadilha, 0.3);
        gasto += Alongar(lock, orcamento, armadilha ? 0.3 : 0.85);
        pl.Lista("locks").push_back(lock);
        return gasto;
    }

    /// A feed, its lock, and a pipe to one target. Returns the moves it is expected to take.
    int Coluna(int x, double y, Alvo alvo, int orcamento) {
        bool armadilha = alvo != Alvo::Inimigo;
        P de = Alimentar(x, y);
        json lock = {{"at", Pt(x, y)}};
        // Most of a deep column's moves go to the upright bar on its bend, whose travel runs
        // along the free height of the wall rather than across the neighbours' pipes.
        Caminho c = Rota(de, alvo, !armadilha && orcamento >= 3 && Chance(rng, 0.8));
        bool serie = !armadilha && c.serie && std::abs(c.serie->second) >= 2 && Pode(Mecanica::Serie) && orcamento >= 2 &&
                     Chance(rng, 0.75);
        int entrada = serie ? std::max(1, orcamento / 3) : orcamento;
        int gasto = TravaDeEntrada(lock, entrada, armadilha);
        pl.Lista("locks").push_back(lock);
        if (serie) gasto += Serie(c, false, orcamento - gasto);
        else if (armadilha && Chance(rng, 0.25)) Serie(c, true);
        pl.Lista("paths").push_back({{"start", Pt(de.x, de.y)}, {"pieces", Pecas(c.pontos)}});
        PorAlvo(alvo, c.alvo, c);
        return armadilha ? 0 : gasto;
    }

    /// A feed whose pipe splits at a junction, each branch to a target.
    int Juncao(int x, double y, Alvo a, Alvo b, int orcamento) {
        P de = Alimentar(x, y);
        json lock = {{"at", Pt(x, y)}};
        bool armadilha = a != Alvo::Inimigo && b != Alvo::Inimigo;
        int gasto = TravaDeEntrada(lock, orcamento, armadilha);
        pl.Lista("locks").push_back(lock);
        double yj = Grade(rng, -2, std::min(0.0, de.y - 1.25), 1);
        double da = Grade(rng, 1.2, 2.4, 0.2), db = Grade(rng, 1.2, 2.4, 0.2);
        double fundo = -4.4;
        int n = pl.ProximoCaminho();
        std::string id = "J" + std::to_string(n);
        json pecas = {{{"cano", "reto"}, {"to", Pt(x, yj)}},
                      {{"cano", "Y"}, {"id", id}, {"juncao", Pt(x, yj)}, {"to", json::array({Pt(x - da, yj), Pt(x - da, fundo)})}}};
        pl.Lista("paths").push_back({{"start", Pt(de.x, de.y)}, {"pieces", pecas}});
        json ramo = {{"under", id}, {"active", false}, {"pieces", Pecas({{x + db, yj}, {x + db, fundo}})}};
        pl.Lista("paths").push_back(ramo);
        pl.Lista("junctions").push_back({{"at", Pt(x, yj)}, {"linhas", json::array({n + 1})}});
        Caminho ca, cb;
        PorAlvo(a, {x - da, fundo - 0.2}, ca);
        // A branch to Zubiru may be held by an upright lock of its own, which must stay shut.
        if (b != Alvo::Inimigo || Chance(rng, 0.5)) {
            cb.serie = std::pair{P{static_cast<double>(x), yj}, static_cast<int>(std::round(db))};
            if (db >= 2) gasto += b == Alvo::Inimigo ? Serie(cb, false) : (Serie(cb, true), 0);
        }
        PorAlvo(b, {x + db, fundo - 0.2}, cb);
        return armadilha ? 0 : gasto;
    }

    /// Two feeds under one bar with two guides.
    int Dupla(int x, double y, Alvo primeiro, Alvo segundo) {
        P a = Alimentar(x, y);
        P b = Alimentar(x + 1.5, y);
        json lock = {{"at", Pt(x, y)},       {"angle", 0},          {"handle", Chance(rng, 0.5) ? "left" : "right"},
                     {"tamanhoFerro", 3},   {"PosFerro", 1},       {"QtdGuias", 2},
                     {"double", Pt(x + 1.5, y)}};
        int gasto = 1;
        if (Pode(Mecanica::SemArco) && Chance(rng, 0.3)) {
            lock["handle"] = "none";
            ++pl.puxadoresPrecisos;
            ++gasto;
        }
        pl.Lista("locks").push_back(lock);
        for (auto [de, alvo] : {std::pair{a, primeiro}, std::pair{b, segundo}}) {
            Caminho c;
            if (Chance(rng, 0.5)) {
                c.pontos = {{de.x, -4.4}};
                c.alvo = {de.x, -4.6};
            } else {
                double yb = Grade(rng, -3, std::min(0.0, de.y - 1.25), 1);
                double dx = de.x == a.x ? -Grade(rng, 1.0, 1.6, 0.2) : Grade(rng, 1.0, 1.6, 0.2);
                c.pontos = {{de.x, yb}, {de.x + dx, yb}, {de.x + dx, -4.4}};
                c.alvo = {de.x + dx, -4.6};
            }
            pl.Lista("paths").push_back({{"start", Pt(de.x, de.y)}, {"pieces", Pecas(c.pontos)}});
            PorAlvo(alvo, c.alvo, c);
        }
        return gasto + (segundo == Alvo::Inimigo ? 1 : 0);
    }

    /// A feed straight down to an enemy through a force zone that blows the gas onto Zubiru, and
    /// an upright bar beside it that turns the zone round once it is slid in.
    int Zona(int x, double y, int orcamento) {
        P de = Alimentar(x, y);
        json lock = {{"at", Pt(x, y)}};
        int gasto = TravaDeEntrada(lock, std::max(1, orcamento - 2), false);
        pl.Lista("locks").push_back(lock);
        pl.Lista("paths").push_back({{"start", Pt(de.x, de.y)}, {"pieces", Pecas({{de.x, -4.4}})}});
        pl.Lista("enemies").push_back({{"at", Pt(x, -4.6)}});
        int lado = Chance(rng, 0.5) ? -1 : 1;  // Zubiru's side
        double yz = Chance(rng, 0.5) ? -1.2 : -0.2;
        pl.Lista("forces").push_back(
            {{"at", Pt(x, yz)}, {"size", Pt(3.4, 1.2)}, {"forceMagnitude", 1}, {"forceAngle", lado < 0 ? 180 : 0}});
        pl.Lista("hero").push_back({{"at", Pt(x + lado * 1.15, yz)}});
        pl.temHeroi = true;
        json barra = {{"at", Pt(x - lado * 1.2, yz - 1.8)}, {"angle", 90}, {"handle", "right"}, {"tamanhoFerro", 2}, {"QtdGuias", 3}};
        gasto += 1;
        if (Pode(Mecanica::SemArco) && Chance(rng, 0.35)) {
            barra["handle"] = "none";
            ++pl.puxadoresPrecisos;
            ++gasto;
        }
        pl.Lista("locks").push_back(barra);
        return gasto;
    }

    /// Places one piece at a free column (no other column within `largura`): `peca` lays it out
    /// at x and returns the moves it should take, or -1 when it cannot stand there; a piece that
    /// makes the level look wrong is taken back and tried elsewhere.
    std::optional<int> Tentar(int largura, const std::function<int(int)>& peca);
    /// The description of what stands so far.
    json Montar();
    json Fazer();

    std::vector<int> usadas;  ///< columns taken
};

json Gerador::Montar() {
    json out = json::object();
    out["tempo"] = pedido.tempo;
    if (pl.puxadoresPrecisos > 0) out["QtdPuxadores"] = pl.puxadoresPrecisos;
    json canos = pl.Lista("pipes");
    // The tank over every feed.
    if (!colunas.empty()) {
        auto [mn, mx] = std::minmax_element(colunas.begin(), colunas.end());
        if (*mx > *mn) canos.insert(canos.begin(), json{{"from", Pt(*mn, topo)}, {"to", Pt(*mx, topo)}});
    }
    if (!canos.empty()) out["pipes"] = canos;
    for (const char* k : {"paths", "junctions", "locks", "forces", "leaks"})
        if (pl.d.contains(k)) out[k] = pl.d[k];
    json herois = pl.Lista("hero");
    if (!herois.empty()) out["hero"] = herois.size() == 1 ? herois[0] : herois;
    out["enemies"] = pl.Lista("enemies");
    return out;
}

std::optional<int> Gerador::Tentar(int largura, const std::function<int(int)>& peca) {
    for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
        std::vector<int> ok;
        for (int x = -3; x <= 3; ++x) {
            bool livre = true;
            for (int u : usadas)
                if (std::abs(u - x) < largura) livre = false;
            if (livre) ok.push_back(x);
        }
        if (ok.empty()) return std::nullopt;
        const Planta salva = pl;
        const std::vector<double> colunasSalvas = colunas;
        const std::vector<int> usadasSalvas = usadas;
        int x = ok[static_cast<size_t>(Entre(rng, 0, static_cast<int>(ok.size()) - 1))];
        usadas.push_back(x);
        int gasto = peca(x);
        if (gasto >= 0) {
            json d = Montar();
            if (DefeitosDeAspecto(d).empty() && !BarraPresa(d)) return gasto;
        }
        pl = salva;
        colunas = colunasSalvas;
        usadas = usadasSalvas;
    }
    return std::nullopt;
}

json Gerador::Fazer() {
    const int d = std::max(1, pedido.dificuldade);
    topo = Chance(rng, 0.5) ? 4.5 : 5.0;
    auto exige = [&](Mecanica m) { return pedido.exigidas.count(m) > 0; };
    auto talvez = [&](Mecanica m, double p) { return exige(m) || (Pode(m) && Chance(rng, p)); };
    auto altura = [&] { return static_cast<double>(Entre(rng, 0, 3)); };

    // The special pieces first, then plain columns until the moves are spent.
    bool zona = talvez(Mecanica::Zona, 0.35);
    bool dupla = talvez(Mecanica::Dupla, 0.35);
    bool juncao = talvez(Mecanica::Juncao, 0.4);
    bool dois = talvez(Mecanica::DoisHerois, 0.3);
    bool vazamento = talvez(Mecanica::Vazamento, 0.4);

    int restam = d;
    if (zona) {
        if (auto g = Tentar(3, [&](int x) { return Zona(x, std::max(1.0, altura()), restam); })) restam -= *g;
    }
    if (dupla) {
        bool heroi = !pl.temHeroi || Chance(rng, 0.4);
        auto g = Tentar(2, [&](int x) {
            if (x + 2 > 3) return -1;
            for (int u : usadas)
                if (u != x && std::abs(u - (x + 2)) < 2) return -1;
            usadas.push_back(x + 2);
            return Dupla(x, altura(), Alvo::Inimigo, heroi ? Alvo::Heroi : Alvo::Inimigo);
        });
        if (g) restam -= *g;
    }
    if (dois && !pl.temHeroi) Tentar(3, [&](int x) { return Juncao(x, altura(), Alvo::Heroi, Alvo::Heroi, 1); });
    if (juncao) {
        bool heroi = !pl.temHeroi && Chance(rng, 0.5);
        if (auto g = Tentar(3, [&](int x) { return Juncao(x, altura(), Alvo::Inimigo, heroi ? Alvo::Heroi : Alvo::Inimigo, restam); }))
            restam -= *g;
    }
    // Every level has a Zubiru; a trap for him, or a cracked pipe, makes the wrong move lose.
    if (!pl.temHeroi) Tentar(2, [&](int x) { return Coluna(x, altura(), Alvo::Heroi, 2); });
    if (vazamento) Tentar(2, [&](int x) { return Coluna(x, altura(), Alvo::Vazamento, 2); });
    int inimigos = static_cast<int>(pl.Lista("enemies").size());
    // Few locks of many pulls each: a deep puzzle the solver can still see through.
    int faltam = d <= 3 ? 1 : d <= 6 ? Entre(rng, 1, 2) : Entre(rng, 2, 3);
    while ((restam > 0 || inimigos == 0) && inimigos < 4) {
        int orcamento = std::max(1, (restam + faltam - 1) / faltam);
        faltam = std::max(1, faltam - 1);
        auto g = Tentar(2, [&](int x) { return Coluna(x, altura(), Alvo::Inimigo, orcamento); });
        if (!g && orcamento > 1) g = Tentar(2, [&](int x) { return Coluna(x, altura(), Alvo::Inimigo, 1); });
        if (!g) break;
        restam -= *g;
        ++inimigos;
    }
    return Montar();
}

// ---- playing a candidate --------------------------------------------------------------------

constexpr double kQuadro = 1.0 / 60.0;


/// One candidate loaded over and over into one headless engine.
class Bancada {
public:
    Bancada(const std::filesystem::path& content, json cena, const LimitesSolver& limites)
        : cena_(std::move(cena)), limites_(limites), engine_(MotorDeSimulacao(content)) {}
    /// A fresh copy with `jogadas` played, the gas settled after each.
    JogadorDeFase* Jogar(const std::vector<Jogada>& jogadas) {
        jogador_ = std::make_unique<JogadorDeFase>(*engine_, limites_);
        std::string erro;
        if (!engine_->LoadSceneFromJson("Candidata", cena_) || !jogador_->Coletar("Candidata", erro)) return nullptr;
        jogador_->Assentar();
        for (const Jogada& j : jogadas) {
            if (jogador_->Acabou()) break;
            jogador_->Aplicar(j);
            jogador_->Assentar();
        }
        return jogador_.get();
    }
    Engine& engine() { return *engine_; }

private:
    json cena_;
    LimitesSolver limites_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<JogadorDeFase> jogador_;
};

bool MesmaTrava(const Jogada& a, const Jogada& b) { return a.trava == b.trava; }

}  // namespace

const char* NomeMecanica(Mecanica m) {
    switch (m) {
        case Mecanica::Longa: return "long";
        case Mecanica::Serie: return "series";
        case Mecanica::Vazamento: return "leak";
        case Mecanica::SemArco: return "bare";
        case Mecanica::Dupla: return "double";
        case Mecanica::Juncao: return "junction";
        case Mecanica::Zona: return "force";
        case Mecanica::DoisHerois: return "heroes";
    }
    return "?";
}

std::optional<Mecanica> LerMecanica(const std::string& nome) {
    for (Mecanica m : {Mecanica::Longa, Mecanica::Serie, Mecanica::Vazamento, Mecanica::SemArco, Mecanica::Dupla,
                       Mecanica::Juncao, Mecanica::Zona, Mecanica::DoisHerois})
        if (nome == NomeMecanica(m)) return m;
    return std::nullopt;
}

json GerarCandidato(std::mt19937_64& rng, const PedidoGerador& pedido) {
    // A layout whose pieces left no room for an enemy, for Zubiru or for a mechanic it must show
    // is laid out afresh.
    json d;
    for (int vez = 0; vez < kTentativas; ++vez) {
        Gerador g{rng, pedido, {}, 4.5, {}, {}};
        d = g.Fazer();
        std::set<Mecanica> tem = MecanicasDe(d);
        bool mostra = std::includes(tem.begin(), tem.end(), pedido.exigidas.begin(), pedido.exigidas.end());
        if (d.contains("hero") && !d["enemies"].empty() && mostra) break;
    }
    return d;
}

namespace {
std::vector<Defeito> Defeitos(const json& d);
}

std::vector<Defeito> DefeitosDeAspecto(const json& d) {
    if (!d.is_object()) return {{"the description is not a JSON object"}};
    try {
        return Defeitos(d);
    } catch (const json::exception& e) {
        return {{std::string("the description cannot be read: ") + e.what()}};
    }
}

namespace {
std::vector<Defeito> Defeitos(const json& d) {
    std::vector<Defeito> out;
    auto defeito = [&](std::string t) { out.push_back({std::move(t)}); };
    const double altura = d.value("camera", kAlturaPadrao);
    const double largura = altura * kAspecto;
    const Caixa tela{{-largura + kMargemLado, -altura + kMargemBaixo}, {largura - kMargemLado, altura - kMargemCima}};
    auto naTela = [&](const Caixa& c, const std::string& oque) {
        if (c.min.x < tela.min.x || c.max.x > tela.max.x || c.min.y < tela.min.y || c.max.y > tela.max.y)
            defeito(oque + " lies off the screen");
    };

    // Pipes: two runs that do not meet keep a gap; runs meet only within one path (with its
    // branches) or where a path leaves a pipe with no gas of its own.
    std::vector<Trecho> trechos = Trechos(d);
    for (const Trecho& t : trechos) naTela(CaixaDoCano(t.a, t.b), t.nome);
    for (size_t i = 0; i < trechos.size(); ++i)
        for (size_t j = i + 1; j < trechos.size(); ++j) {
            const Trecho &a = trechos[i], &b = trechos[j];
            if (DistSegSeg(a.a, a.b, b.a, b.b) >= kLarguraCano + kFolgaCanos) continue;
            bool juntos = Encostam(a, b) && (a.grupo == b.grupo || a.grupo == 0 || b.grupo == 0);
            if (!juntos) defeito(a.nome + " overlaps " + b.nome);
        }

    // Locks: clear of each other, of the characters and of every pipe but their own.
    std::vector<TravaVista> travas;
    for (const json& t : d.value("locks", json::array())) travas.push_back(VerTrava(t));
    auto proprio = [&](const TravaVista& v, const Trecho& t) {
        for (P g : v.guias)
            if (DistPontoSeg(g, t.a, t.b) < kToca) return true;
        return false;
    };
    for (size_t i = 0; i < travas.size(); ++i) {
        std::string nome = "lock " + std::to_string(i + 1);
        naTela(travas[i].caixa, nome);
        for (const Trecho& t : trechos)
            if (!proprio(travas[i], t) && CaixaTocaSeg(travas[i].caixa, t.a, t.b, kLarguraCano / 2)) defeito(nome + " overlaps " + t.nome);
        for (size_t j = i + 1; j < travas.size(); ++j) {
            if (travas[i].caixa.Sobrepoe(travas[j].caixa, 0.05)) defeito(nome + " overlaps lock " + std::to_string(j + 1));
            double perto = 1e9;
            for (P a : travas[i].pegas)
                for (P b : travas[j].pegas) perto = std::min(perto, Dist(a, b));
            if (perto < kDistanciaDedo)
                defeito("the grips of " + nome + " and lock " + std::to_string(j + 1) + " are closer than a fingertip");
        }
    }

    // Characters: clear of each other, of the locks and of pipes that do not end at them.
    auto personagens = Personagens(d);
    for (size_t i = 0; i < personagens.size(); ++i) {
        auto& [nome, em] = personagens[i];
        Caixa c = CaixaEm(em, kPersonagemX, kPersonagemY);
        naTela(c, nome);
        for (const Trecho& t : trechos) {
            bool chega = Dist(t.a, em) < 0.45 || Dist(t.b, em) < 0.45;
            if (!chega && CaixaTocaSeg(c, t.a, t.b, kLarguraCano / 2)) defeito(nome + " overlaps " + t.nome);
        }
        for (size_t j = 0; j < travas.size(); ++j)
            if (c.Sobrepoe(travas[j].caixa)) defeito(nome + " overlaps lock " + std::to_string(j + 1));
        for (size_t j = i + 1; j < personagens.size(); ++j)
            if (c.Sobrepoe(CaixaEm(personagens[j].second, kPersonagemX, kPersonagemY), 0.1))
                defeito(nome + " overlaps " + personagens[j].first);
    }

    // Cracks and zones.
    int n = 0;
    for (const json& v : d.value("leaks", json::array())) {
        std::string nome = "leak " + std::to_string(++n);
        P tam = v.contains("size") ? LerP(v["size"]) : P{1, 1};
        Caixa c = CaixaEm(LerP(v.value("at", json())), tam.x, tam.y);
        naTela(c, nome);
        for (auto& [quem, em] : personagens)
            if (c.Sobrepoe(CaixaEm(em, kPersonagemX, kPersonagemY))) defeito(nome + " overlaps " + quem);
        // A crack lies at the end of its own pipe; any other pipe through it would leak too.
        P centro = LerP(v.value("at", json()));
        for (const Trecho& t : trechos) {
            double alcance = std::max(tam.x, tam.y) / 2 + 0.45;
            bool dele = Dist(t.a, centro) < alcance || Dist(t.b, centro) < alcance;
            if (!dele && CaixaTocaSeg(c, t.a, t.b, kLarguraCano / 2)) defeito(nome + " overlaps " + t.nome);
        }
        for (size_t j = 0; j < travas.size(); ++j)
            if (c.Sobrepoe(travas[j].caixa)) defeito(nome + " overlaps lock " + std::to_string(j + 1));
    }
    std::vector<Caixa> zonas;
    for (const json& f : d.value("forces", json::array())) {
        P tam = f.contains("size") ? LerP(f["size"]) : P{1, 1};
        Caixa c = CaixaEm(LerP(f.value("at", json())), tam.x, tam.y);
        std::string nome = "force zone " + std::to_string(zonas.size() + 1);
        naTela(c, nome);
        for (size_t j = 0; j < zonas.size(); ++j)
            if (c.Sobrepoe(zonas[j])) defeito(nome + " overlaps force zone " + std::to_string(j + 1));
        zonas.push_back(c);
    }
    return out;
}
}  // namespace

std::set<Mecanica> MecanicasDe(const json& d) {
    std::set<Mecanica> out;
    for (const json& t : d.value("locks", json::array())) {
        if (t.value("handle", "none") == "none") out.insert(Mecanica::SemArco);
        if (t.contains("double")) out.insert(Mecanica::Dupla);
        else if (t.value("QtdGuias", 1) > 1) out.insert(Mecanica::Longa);
        double a = t.value("angle", 0.0);
        if ((a == 90 || a == 270) && !d.contains("forces")) out.insert(Mecanica::Serie);
    }
    if (!d.value("leaks", json::array()).empty()) out.insert(Mecanica::Vazamento);
    if (!d.value("junctions", json::array()).empty()) out.insert(Mecanica::Juncao);
    if (!d.value("forces", json::array()).empty()) out.insert(Mecanica::Zona);
    if (d.value("hero", json()).is_array() && d["hero"].size() > 1) out.insert(Mecanica::DoisHerois);
    return out;
}

Julgamento Julgar(const std::filesystem::path& contentRoot, const json& descricao, const PedidoGerador& pedido,
                  const LimitesSolver& limites) {
    Julgamento j;
    std::vector<Defeito> defeitos = DefeitosDeAspecto(descricao);
    if (!defeitos.empty()) {
        j.motivo = "looks wrong: " + defeitos.front().texto;
        return j;
    }
    for (Mecanica m : pedido.exigidas)
        if (!MecanicasDe(descricao).count(m)) {
            j.motivo = std::string("lacks ") + NomeMecanica(m);
            return j;
        }
    j.relatorio = ResolverDescricao(contentRoot, "Candidata", descricao, limites);
    const RelatorioFase& r = j.relatorio;
    if (r.veredito == Veredito::Erro) {
        j.motivo = "cannot be built: " + r.erro;
        return j;
    }
    if (r.veredito != Veredito::Vencivel) {
        j.motivo = r.veredito == Veredito::Indeciso ? "undecided" : "not winnable";
        return j;
    }
    if (r.ganhaSemJogada) {
        j.motivo = "won with no move";
        return j;
    }
    if (r.nenhumaJogadaPerde) {
        j.motivo = "no losing move";
        return j;
    }
    const int moves = static_cast<int>(r.solucao.size());
    if (std::abs(moves - pedido.dificuldade) > pedido.tolerancia) {
        j.motivo = "shortest solution of " + std::to_string(moves) + " moves";
        return j;
    }

    std::string erro;
    json d = descricao;
    d["name"] = "Candidata";
    auto cena = level::BuildLevel(d, contentRoot, erro);
    if (!cena) {
        j.motivo = "cannot be built: " + erro;
        return j;
    }
    SilentLog calado;  // candidates are played without a word
    Bancada bancada(contentRoot, std::move(*cena), limites);

    // The first moves: how many lose the level or change nothing.
    JogadorDeFase* jogador = bancada.Jogar({});
    if (!jogador) {
        j.motivo = "cannot be played";
        return j;
    }
    const std::string inicio = jogador->Assinatura();
    const std::vector<Jogada> primeiras = jogador->Jogadas();
    int perdem = 0;
    std::map<int, std::pair<int, int>> ganhamPorTrava;  // lock -> (moves, moves that win)
    for (const Jogada& p : primeiras) {
        JogadorDeFase* k = bancada.Jogar({p});
        bool perdeu = k && k->Acabou() && !k->Ganhou();
        bool nada = k && !k->Acabou() && k->Assinatura() == inicio;
        if (perdeu || nada) ++perdem;
        auto& [todas, ganham] = ganhamPorTrava[p.trava];
        ++todas;
        if (k && k->Ganhou()) ++ganham;
    }
    j.primeiras = static_cast<int>(primeiras.size());
    j.primeirasPerdem = primeiras.empty() ? 0 : static_cast<double>(perdem) / static_cast<double>(primeiras.size());
    // No lock that wins whichever way it is moved: neither at the start nor at the last move.
    auto todasGanham = [&](const std::map<int, std::pair<int, int>>& m) {
        for (auto& [trava, contas] : m)
            if (contas.first > 1 && contas.second == contas.first) return true;
        return false;
    };
    if (todasGanham(ganhamPorTrava)) {
        j.motivo = "a lock wins whichever way it is moved";
        return j;
    }
    std::vector<Jogada> antes(r.solucao.begin(), r.solucao.end() - 1);
    if (JogadorDeFase* k = bancada.Jogar(antes)) {
        std::map<int, std::pair<int, int>> ultima;
        std::vector<Jogada> opcoes = k->Jogadas();
        for (const Jogada& p : opcoes) {
            if (!MesmaTrava(p, r.solucao.back())) continue;
            std::vector<Jogada> seq = antes;
            seq.push_back(p);
            JogadorDeFase* f = bancada.Jogar(seq);
            auto& [todas, ganham] = ultima[p.trava];
            ++todas;
            if (f && f->Ganhou()) ++ganham;
        }
        if (todasGanham(ultima)) {
            j.motivo = "the last lock wins whichever way it is moved";
            return j;
        }
    }

    // The shortest solution at a human pace: one move a second.
    if (JogadorDeFase* k = bancada.Jogar({})) {
        for (const Jogada& p : r.solucao) {
            if (k->Acabou()) break;
            k->Aplicar(p);
            for (int q = 0; q < 54; ++q) bancada.engine().Step(kQuadro);
        }
        k->Assentar();
        ControleDeJogo* jogo = ControleDeJogo::instance.get();
        j.segundosSobrando = jogo ? jogo->tempoAtual : 0;
        if (!k->Ganhou()) {
            j.motivo = "the shortest solution does not win at a human pace";
            return j;
        }
    }
    if (j.segundosSobrando < 4) {
        j.motivo = "too little time left at a human pace";
        return j;
    }
    j.mantida = true;
    return j;
}

// ---- the command ----------------------------------------------------------------------------

namespace {

bool Numero(const std::string& s, long long minimo, long long maximo, long long& out) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(s);
    return out >= minimo && out <= maximo;
}

bool Mecanicas(const std::string& lista, std::set<Mecanica>& out, std::string& erro) {
    out.clear();
    std::istringstream ss(lista);
    for (std::string nome; std::getline(ss, nome, ',');) {
        if (nome.empty()) continue;
        auto m = LerMecanica(nome);
        if (!m) {
            erro = "'" + nome + "' is no mechanic (long, series, leak, bare, double, junction, force, heroes)";
            return false;
        }
        out.insert(*m);
    }
    return true;
}

std::string Lista(const std::set<Mecanica>& ms) {
    std::string s;
    for (Mecanica m : ms) s += (s.empty() ? "" : ",") + std::string(NomeMecanica(m));
    return s.empty() ? "plain" : s;
}



}  // namespace

std::string TextoDaFase(const json& d, const std::string& nota, const std::string& solucao) {
    std::string s = "{\n";
    bool primeiro = true;
    auto chave = [&](const std::string& k, const std::string& valor) {
        s += (primeiro ? "  " : ",\n  ") + json(k).dump() + ": " + valor;
        primeiro = false;
    };
    if (!nota.empty()) chave("//", json(nota).dump());
    if (!solucao.empty()) chave("// shortest", json(solucao).dump());
    std::set<std::string> escritas;
    for (const char* k : {"tempo", "QtdPuxadores", "camera", "pipes", "paths", "junctions", "locks", "forces", "leaks", "hero",
                          "enemies", "tutorial"}) {
        if (!d.contains(k)) continue;
        escritas.insert(k);
        const json& v = d[k];
        if (!v.is_array() || v.empty()) {
            chave(k, v.dump());
            continue;
        }
        std::string lista = "[\n";
        for (size_t i = 0; i < v.size(); ++i) lista += "    " + v[i].dump() + (i + 1 < v.size() ? ",\n" : "\n");
        chave(k, lista + "  ]");
    }
    for (auto& [k, v] : d.items())
        if (!escritas.count(k) && k.rfind("//", 0) != 0) chave(k, v.dump());
    return s + "\n}\n";
}

namespace {

/// `levels generate --judge FILE ...`: the kept-level verdict on descriptions written or touched
/// by hand, whatever their length.
int JulgarArquivos(const CommandLine& line, PedidoGerador pedido) {
    std::filesystem::path content = line.Value("content") ? std::filesystem::path(*line.Value("content")) : FindContentRoot();
    if (!line.Value("difficulty")) {
        pedido.dificuldade = 6;
        pedido.tolerancia = 6;
    }
    pedido.exigidas.clear();
    LimitesSolver limites;
    limites.maxJogadas = std::min(14, pedido.dificuldade + pedido.tolerancia + 1);
    limites.maxEstados = 3000;
    limites.maxSegundos = 900;
    int recusadas = 0;
    for (size_t i = 1; i < line.words.size(); ++i) {
        std::string porque;
        std::ifstream in(line.words[i]);
        json d = json::parse(in, nullptr, false, true);
        if (d.is_discarded() || !d.is_object()) {
            std::cout << line.words[i] << ": refused: not a JSON object\n";
            ++recusadas;
            continue;
        }
        Julgamento j = Julgar(content, d, pedido, limites);
        if (!j.mantida) ++recusadas;
        std::cout << line.words[i] << ": " << (j.mantida ? "kept" : "refused: " + j.motivo) << ", "
                  << j.relatorio.solucao.size() << " moves, " << j.relatorio.estados << " states, first moves losing "
                  << static_cast<int>(std::lround(100 * j.primeirasPerdem)) << "%, " << j.segundosSobrando << " s left, "
                  << Lista(MecanicasDe(d)) << ": " << j.relatorio.solucaoTexto << "\n";
    }
    return recusadas > 0 ? 1 : 0;
}

}  // namespace

int RunLevelGenerate(const CommandLine& line) {
    if (line.words.empty() || line.words[0] != "generate") {
        std::cerr << "zubiru levels: the subcommands are 'check [N ...]' and 'generate'\n";
        return 2;
    }
    auto usar = [](const std::string& t) {
        std::cerr << "zubiru levels generate: " << t << "\n";
        return 2;
    };
    long long semente = 1, quantidade = 1, primeira = 1, maxCandidatas = 200, v = 0;
    PedidoGerador pedido;
    if (auto s = line.Value("seed"); s && !Numero(*s, 0, 1'000'000'000'000LL, semente)) return usar("--seed takes a whole number");
    if (auto s = line.Value("difficulty")) {
        if (!Numero(*s, 1, 12, v)) return usar("--difficulty takes the moves of the shortest solution, 1 to 12");
        pedido.dificuldade = static_cast<int>(v);
    }
    if (auto s = line.Value("tolerance")) {
        if (!Numero(*s, 0, 6, v)) return usar("--tolerance takes 0 to 6 moves");
        pedido.tolerancia = static_cast<int>(v);
    }
    if (auto s = line.Value("count"); s && !Numero(*s, 1, 1000, quantidade)) return usar("--count takes 1 to 1000");
    if (auto s = line.Value("first"); s && !Numero(*s, 1, 100000, primeira)) return usar("--first takes a level number");
    if (auto s = line.Value("max-candidates"); s && !Numero(*s, 1, 1'000'000, maxCandidatas))
        return usar("--max-candidates takes a whole number above 0");
    if (auto s = line.Value("time")) {
        if (!Numero(*s, 10, 300, v)) return usar("--time takes 10 to 300 seconds");
        pedido.tempo = static_cast<int>(v);
    }
    std::string erro;
    if (auto s = line.Value("with"); s && !Mecanicas(*s, pedido.permitidas, erro)) return usar(erro);
    if (auto s = line.Value("require"); s && !Mecanicas(*s, pedido.exigidas, erro)) return usar(erro);
    if (line.Has("judge")) return JulgarArquivos(line, pedido);
    std::filesystem::path pasta = line.Value("out").value_or("generated");
    std::filesystem::path content = line.Value("content") ? std::filesystem::path(*line.Value("content")) : FindContentRoot();
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec) {
        std::cerr << "zubiru levels generate: cannot make " << pasta.string() << ": " << ec.message() << "\n";
        return 1;
    }

    std::optional<std::filesystem::path> recusadas;
    if (auto v2 = line.Value("refused")) {
        recusadas = *v2;
        std::filesystem::create_directories(*recusadas, ec);
        if (ec) {
            std::cerr << "zubiru levels generate: cannot make " << recusadas->string() << ": " << ec.message() << "\n";
            return 1;
        }
    }

    LimitesSolver limites;
    limites.maxJogadas = std::min(14, pedido.dificuldade + pedido.tolerancia + 1);
    // The bound on states, not on seconds, ends a search, so a busy machine keeps the same levels.
    limites.maxEstados = 1500;
    limites.maxSegundos = 900;

    using Relogio = std::chrono::steady_clock;
    const auto inicio = Relogio::now();
    std::map<std::string, int> recusas;
    long long mantidas = 0, candidatas = 0;
    for (; candidatas < maxCandidatas && mantidas < quantidade; ++candidatas) {
        std::mt19937_64 rng(Misturar(static_cast<std::uint64_t>(semente) * 1000003ull + static_cast<std::uint64_t>(candidatas)));
        json d = GerarCandidato(rng, pedido);
        Julgamento j = Julgar(content, d, pedido, limites);
        if (!j.mantida) {
            if (recusadas) {
                std::ofstream r(*recusadas / ("candidate" + std::to_string(candidatas) + ".json"));
                r << TextoDaFase(d, "Refused: " + j.motivo, j.relatorio.solucaoTexto);
            }
            std::string chave = j.motivo.substr(0, j.motivo.find(':'));
            ++recusas[chave];
            std::cerr << "candidate " << candidatas << ": " << j.motivo << "\n";
            continue;
        }
        const std::string nome = "Fase" + std::to_string(primeira + mantidas);
        char nota[400];
        std::snprintf(nota, sizeof nota,
                      "Generated from seed %lld, candidate %lld: %d moves, %.0f%% of the first moves lose or change "
                      "nothing, %.1f s left at one move a second; %s.",
                      semente, candidatas, static_cast<int>(j.relatorio.solucao.size()), 100 * j.primeirasPerdem,
                      j.segundosSobrando, Lista(MecanicasDe(d)).c_str());
        std::ofstream out(pasta / (nome + ".json"));
        out << TextoDaFase(d, nota, j.relatorio.solucaoTexto);
        if (!out.flush()) {
            std::cerr << "zubiru levels generate: cannot write " << (pasta / (nome + ".json")).string() << "\n";
            return 1;
        }
        ++mantidas;
        std::cout << nome << ": " << j.relatorio.solucao.size() << " moves, " << j.relatorio.estados << " states, first moves losing "
                  << static_cast<int>(std::lround(100 * j.primeirasPerdem)) << "%, " << j.segundosSobrando << " s left, "
                  << Lista(MecanicasDe(d)) << ": " << j.relatorio.solucaoTexto << "\n";
    }
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    std::cout << "kept " << mantidas << " of " << candidatas << " candidates (acceptance "
              << (candidatas ? static_cast<int>(std::lround(100.0 * mantidas / candidatas)) : 0) << "%), "
              << (mantidas ? static_cast<int>(std::lround(segundos / mantidas * 10)) / 10.0 : segundos) << " s per kept level, "
              << static_cast<int>(segundos) << " s in all\n";
    for (auto& [motivo, n] : recusas) std::cout << "  refused " << n << ": " << motivo << "\n";
    return mantidas == quantidade ? 0 : 1;
}

void AddLevelGenerateCommand() {
    AddCommand({"levels generate [--seed S] [--difficulty MOVES] [--count N] [--out DIR]",
                "lay out new levels from a seed and keep those the solver proves fair: winnable, with a losing "
                "move, no lock that wins either way, looking right (nothing overlaps or leaves the screen, grips a "
                "fingertip apart) and a shortest solution of about MOVES moves; writes FaseN.json files into DIR "
                "(generated) and prints the acceptance rate and the time per kept level [--first N: the first "
                "file's number, 1] [--tolerance MOVES: 1] [--with LIST] [--require LIST: mechanics among long, "
                "series, leak, bare, double, junction, force, heroes] [--time SECONDS: 40] [--max-candidates N: 200] "
                "[--refused DIR: write the refused candidates there, with the reason] [--content DIR] [--judge FILE ...: "
                "judge level files written or touched by hand the same way]",
                FlagTable{{"seed", "difficulty", "count", "out", "first", "tolerance", "with", "require", "time",
                           "max-candidates", "refused", "content"},
                          {"judge"}},
                RunLevelGenerate});
}

}  // namespace zb::app
