#pragma once
// Who must release a request: the liberator rules (TGFLIC) of an operation
// type and event form a chain of levels. The first level receives the
// request; when every request of a level is released, the next level's
// requests are created and their liberators told by e-mail. A rule names a
// user (TIPO "U") or the responsible user of the document's cost centre cut
// to a hierarchy level (TIPO "1" to "4"), and may apply only to a range of
// requested values.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/os/DateTime.h"

class TDmTSI;

// One rule with its liberator resolved.
struct TRegraLiberador {
  int Ordem = 0;
  QString Tipo;
  int CodUsuLib = 0;
  double VlrMin = 0, VlrMax = 0;
  QString EnviaEmail;
};

// The operation type and cost centre a request's rules are read for: from
// the note (TGFCAB, TGFITE) or the title (TGFFIN); other tables have none.
struct TDocumentoLiberacao {
  bool TemRegras = false;  // a table whose requests follow liberator rules
  int CodTipOper = 0;
  qint64 CodCenCus = 0;
};
TDocumentoLiberacao DocumentoLiberacao(TDmTSI& dm, const QString& tabela, qint64 nuChave);

// The cost centre cut to a hierarchy level (1 to 4) of the mask: the deeper
// digits set to zero. Without a mask the code is kept whole.
qint64 CentroResultadoNoNivel(const QString& mascara, qint64 codigo, int nivel);

// The rules of an operation type and event with ORDEM >= 0, ordered by ORDEM
// and liberator; with `acimaDaOrdem` >= 0 only those above that level whose
// value range holds `valor`.
QList<TRegraLiberador> LeRegrasLiberador(TDmTSI& dm, int codTipOper, int evento, qint64 codCenCus,
                                         int acimaDaOrdem = -1, double valor = 0);
// Rules exist for the TOP and event (any value range).
bool ExistemRegras(TDmTSI& dm, int codTipOper, int evento);

// The first-level choice among the rules read, for a requester (0 unknown)
// and a requested value.
struct TEscolhaLiberador {
  int CodUsuLib = 0;  // 0 when no rule remains
  int Ordem = 0;
  bool EnviaEmail = true;  // false when the chosen rule has ENVIAREMAIL "N"
  QList<TRegraLiberador> Restantes;  // further liberators of the chosen level
};
TEscolhaLiberador EscolheLiberador(QList<TRegraLiberador> regras, int solicitante, double vlrAtual);

// A request row's key.
struct TChaveLiberacao {
  qint64 NuChave = 0;
  QString Tabela;
  int Evento = 0;
  int Sequencia = 0;
  int SeqCascata = 0;
};

// Creates the next level of a released cascade request inside the caller's
// transaction: one request per rule of the next level (liberators who
// already released the document for the value are skipped with
// LIBNOTAUNICAVEZ "S"). Gives the addresses to tell and the sender.
struct TProximoNivel {
  int Criadas = 0;
  QStringList Destinatarios;
  QString Remetente;
};
TProximoNivel CriaProximoNivel(TDmTSI& dm, const TChaveLiberacao& chave);

// What the e-mails about a request say: read from the request and its
// document.
struct TDadosEmailLiberacao {
  qint64 NuChave = 0;
  QString Tabela;
  int Evento = 0;
  QString TextoEvento;
  TDateTime DhSolicit = 0;
  double VlrLimite = 0, VlrAtual = 0;
  QString Observacao;
  QString DescrOper;
  qint64 CodParc = 0;
  QString NomeParc, RazaoSocial;
  qint64 CodCenCus = 0;
  QString DescrCenCus;
  qint64 CodNat = 0;
  QString DescrNat;
  QString NomeSolicitante;
};
TDadosEmailLiberacao DadosEmailLiberacao(TDmTSI& dm, const TChaveLiberacao& chave, int nuCll = -1);
QString AssuntoEmailLiberacao(const TDadosEmailLiberacao& d);
QStringList MensagemEmailSolicitacao(const TDadosEmailLiberacao& d);
QStringList MensagemEmailCascata(const TDadosEmailLiberacao& d);
