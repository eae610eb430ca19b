/*
 * Holds colours and yes/no options that are stored per user as "NAME=value" lines under a
 * configuration key. Two tables of member pointers drive the defaults, the reading and the
 * writing, so the three stay in step when an entry is added. Reading starts from the defaults, and
 * a line that is missing or gives no colour leaves the default standing.
 */
#include "commercial/partners/agendaFinPref.h"

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "base/rotinas.h"

using namespace ui::cores;

// The names are the keys of lines already saved, so ATRAZADASFONTE has to keep its spelling
// although the field is AtrasadasFonte: under another name the saved colour would no longer be
// found.
const TAgendaFinPref::TEntradaCor TAgendaFinPref::kCores[11] = {
    {"APAGARFUNDO", &TAgendaFinPref::APagarFundo, clWindow},
    {"APAGARFONTE", &TAgendaFinPref::APagarFonte, clRed},
    {"ARECFUNDO", &TAgendaFinPref::AReceberFundo, clWindow},
    {"ARECFONTE", &TAgendaFinPref::AReceberFonte, clBlue},
    {"PAGOSFUNDO", &TAgendaFinPref::PagosFundo, clWindow},
    {"PAGOSFONTE", &TAgendaFinPref::PagosFonte, clPurple},
    {"RECEBIDOSFUNDO", &TAgendaFinPref::RecebidosFundo, clWindow},
    {"RECEBIDOSFONTE", &TAgendaFinPref::RecebidosFonte, clTeal},
    {"ATRAZADASFONTE", &TAgendaFinPref::AtrasadasFonte, clBlack},
    {"ANTECIPADASFONTE", &TAgendaFinPref::AntecipadasFonte, clMaroon},
    {"BXFUTURAFONTE", &TAgendaFinPref::BaixaFuturaFonte, clGreen},
};

const TAgendaFinPref::TEntradaFlag TAgendaFinPref::kFlags[7] = {
    {"chkExibeProvisao", &TAgendaFinPref::ExibeProvisao, false},
    {"chk3D", &TAgendaFinPref::Grafico3D, true},
    {"chkCarencia", &TAgendaFinPref::Carencia, false},
    {"chkMarcas", &TAgendaFinPref::Marcas, false},
    {"chkUsarCoresAgenFinan", &TAgendaFinPref::UsarCoresAgenda, false},
    {"chkNaoMostrarDecResult", &TAgendaFinPref::NaoMostrarDecimais, false},
    {"chkEscalaDeMil", &TAgendaFinPref::EscalaDeMil, false},
};

TAgendaFinPref::TAgendaFinPref(const QString& chave) : Chave(chave) {
  Padrao();
  Carrega();
  if (UsarCoresAgenda) {
    // The agenda's colours, with the sheet's key kept and the chart and grid
    // options off.
    Chave = QLatin1String(kChaveAgenda);
    // This second load replaces every entry, flags included, so UsarCoresAgenda takes whatever the
    // agenda's lines say and has to be set back to true below.
    Carrega();
    Chave = QLatin1String(kChaveFicha);
    ExibeProvisao = Grafico3D = Carencia = Marcas = false;
    UsarCoresAgenda = true;
    NaoMostrarDecimais = EscalaDeMil = false;
  }
}

void TAgendaFinPref::Padrao() {
  for (const TEntradaCor& e : kCores) this->*e.campo = e.padrao;
  for (const TEntradaFlag& e : kFlags) this->*e.campo = e.padrao;
}

void TAgendaFinPref::Carrega() {
  Padrao();
  TDmTSI* dm = basesForm::Modulo();
  // Without the data module the defaults set above remain in force.
  if (!dm) return;
  QStringList lista;
  dm->CarregarConfiguracao(dm->CodUsuLogado, Chave, lista);
  LeLinhas(lista);
}

void TAgendaFinPref::LeLinhas(const QStringList& linhas) {
  Padrao();
  for (const TEntradaCor& e : kCores) {
    const auto cor = ui::TextoParaCor(basesForm::Preferencia(linhas, QLatin1String(e.nome)));
    if (cor) this->*e.campo = *cor;
  }
  for (const TEntradaFlag& e : kFlags) {
    const QString v = basesForm::Preferencia(linhas, QLatin1String(e.nome));
    // An empty value is not taken as false: with no chk3D line Grafico3D stays true, and only a
    // value that reads as false turns it off.
    if (!v.isEmpty()) this->*e.campo = TextoToBool(v);
  }
}

// Gives every entry, defaults included, in the form LeLinhas takes, with flags as S or N.
QStringList TAgendaFinPref::Linhas() const {
  QStringList l;
  for (const TEntradaCor& e : kCores) l << QLatin1String(e.nome) + QLatin1Char('=') + ui::CorParaTexto(this->*e.campo);
  for (const TEntradaFlag& e : kFlags)
    l << QLatin1String(e.nome) + QLatin1Char('=') + (this->*e.campo ? QStringLiteral("S") : QStringLiteral("N"));
  return l;
}
