#pragma once
// The rules of a user record that do not depend on the users screen: the
// access letters (TSIUSU.CONTACESSO) and the letters of the on-line manager
// views the user may not open (CONTAKEP), the code tables of the SMTP
// columns, the partner that stands for a user, the collector check and the
// rows removed with a user.
#include <QString>
#include <QStringList>
#include <vector>

#include "base/parametrosDV.h"

class TDmTSI;

namespace usuarios {

// One box of the form: its letter and caption.
struct TLetra {
  QChar Letra;
  QString Texto;
};

// CONTACESSO: one letter per ticked box, in the boxes' order.
const std::vector<TLetra>& LetrasAcesso();
// The letters a new user starts with (every "Inibe" box of the first group
// that has a letter).
inline constexpr const char* kLetrasNovoUsuario = "VOCRDXZM";
// CONTAKEP: a box is ticked when its letter does NOT occur; the letters of
// the unticked boxes are written in the boxes' order.
const std::vector<TLetra>& LetrasGerenteOnLine();

// The SMTP columns: the text shown for a stored letter and back. A letter
// outside the table shows the table's fallback text; a text outside the
// table stores "N" (TIPOSMTP) or "S" (SEGURANCASMTP).
QStringList TextosTipoSMTP();
QString TextoTipoSMTP(const QString& letra);
QString LetraTipoSMTP(const QString& texto);
QStringList TextosSegurancaSMTP();
QString TextoSegurancaSMTP(const QString& letra);
QString LetraSegurancaSMTP(const QString& texto);

// The four personal parameters of a user (TSIPAR rows with his CODUSU).
struct TParametroPessoal {
  QString Chave, Descricao, Aba, Tipo, Modulo, Classe;
  QString RotuloPadrao;  // the label when the general row has no description
};
const std::vector<TParametroPessoal>& ParametrosPessoais();
// The label of a personal parameter: the general row's description and ":",
// or its default label.
QString RotuloParametro(TDmTSI& dm, const TParametroPessoal& p);

// The pattern of a user's personal report definitions (TSIIMP.TIPO): six
// free characters and the user code in four digits.
QString PadraoRelatoriosUsuario(int codUsu);

// Whether TGFPAR.USUARIO marks the partner as the partner of a user.
bool ParceiroMarcado(TDmTSI& dm, int codParc);
// Marks or unmarks a partner (nothing for partner 0).
void MarcaParceiro(TDmTSI& dm, int codParc, bool marca);

// Collection distributed by partner (collectors assigned through
// TGFPAR.CODUSUCOBR): TSIPAR logical "DV_COBRPORPARC", off when
// absent.
inline constexpr const char* kParamCobrancaPorParceiro = dv::kCobrancaPorParceiro;
bool CobrancaPorParceiro(TDmTSI& dm);
// The partners collected by the user that still have an open receivable.
int ParceirosDoCobrador(TDmTSI& dm, int codUsu);

// Removes what belongs to the user alone: every TSIPAR row of his (never a
// general row), his rights (TSIPER), personal report definitions (TSIIMP),
// form settings (TSICONF) and renegotiation instalment limits (TGFQPR).
// Runs inside the caller's transaction.
void ExcluiDadosUsuario(TDmTSI& dm, int codUsu);

// The login name that only user 0 may give a user.
inline constexpr const char* kNomeReservado = "TOVRELA";

}  // namespace usuarios
