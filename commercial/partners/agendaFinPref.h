#pragma once
// The colours and display options of the financial sheet and of the
// financial agenda, kept per user as name=value lines of a form key in the
// user's settings. A colour is written as its identifier or "$" and eight
// hexadecimal digits; a missing or unreadable entry takes its default, so a
// damaged line never keeps the sheet from opening.
#include <QString>
#include <QStringList>

#include "platform/ui/CoresVcl.h"

class TAgendaFinPref {
 public:
  // The sheet's own key and the agenda's, whose colours the sheet may borrow.
  static constexpr const char* kChaveFicha = "FRMFCFINANCEIROPR";
  static constexpr const char* kChaveAgenda = "FRMAGENFINPR";

  // Creates and reads the settings of the key for the logged user; when the
  // stored settings borrow the agenda's colours, those are read in their
  // place.
  explicit TAgendaFinPref(const QString& chave);

  QString Chave;
  ui::TCor APagarFundo, APagarFonte, AReceberFundo, AReceberFonte, PagosFundo, PagosFonte, RecebidosFundo,
      RecebidosFonte, AtrasadasFonte, AntecipadasFonte, BaixaFuturaFonte;
  bool ExibeProvisao = false, Grafico3D = true, Carencia = false, Marcas = false, UsarCoresAgenda = false,
       NaoMostrarDecimais = false, EscalaDeMil = false;

  // Reads the settings of Chave for the logged user (defaults without any).
  void Carrega();
  // The values of stored lines; every entry missing or unreadable keeps
  // its default.
  void LeLinhas(const QStringList& linhas);
  // The eleven colours and seven flags as stored lines.
  QStringList Linhas() const;
  // Back to the defaults of every entry.
  void Padrao();

  // One entry of the table: its stored name and its default.
  struct TEntradaCor {
    const char* nome;
    ui::TCor TAgendaFinPref::*campo;
    ui::TCor padrao;
  };
  struct TEntradaFlag {
    const char* nome;
    bool TAgendaFinPref::*campo;
    bool padrao;
  };
  static const TEntradaCor kCores[11];
  static const TEntradaFlag kFlags[7];
};
