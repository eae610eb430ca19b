#pragma once
// The payable titles that pay a note's commissions (TGFFIN rows with
// DESDOBDUPL 'V' for a seller, 'M' for an assembler), as the commission
// titles window edits them: the titles are kept here while the user works
// and written together, in one transaction, only once the checks against
// the note pass; cancelling writes nothing. No widget.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace comissoes {

// The checks of a note's commission titles, first failing rule wins: the
// assemblers together must receive the value of the note's services, the
// sellers together at most PERMAXCOM % of the note value, each seller's
// partner at most his COMVENDA %. Answers the message, or an empty text.
struct TTituloComissao {
  QString desdobDupl;  // 'V' or 'M'
  qint64 codParc = 0;
  num::Decimal valor;
};
struct TRegraComissao {
  num::Decimal vlrNota;
  num::Decimal vlrServicos;       // VLRTOT - VLRDESC of the service items
  num::Decimal perMaxCom;         // PERMAXCOM
  QList<QPair<qint64, num::Decimal>> comVenda;  // partner of a seller, his COMVENDA
};
QString ValidaComissoes(const TRegraComissao& regra, const QList<TTituloComissao>& titulos);

class TComissaoFin {
 public:
  explicit TComissaoFin(TDmTSI& dm);

  // Opens the note's commission titles with the caller's provision flag,
  // rights and the TOP's ALTNFCONF.
  void Abre(qint64 nuNota, const QString& provisao, bool podeIncluir, bool podeAlterar, bool podeExcluir,
            const QString& altNFConf);
  qint64 NuNota() const { return nuNota_; }
  const QVariantMap& Cabecalho() const { return cab_; }
  const TRegraComissao& Regra() const { return regra_; }

  // The titles as they stand (those read, changed and added, not the
  // removed ones), by NUFIN as read (new ones 0, in the order added).
  const QList<QVariantMap>& Titulos() const { return titulos_; }
  // A new title with the note's values and, after a first title was
  // posted, that title's nature, centre, bank, project, due date and type.
  // Refused without the right to include, or on a confirmed note the TOP
  // keeps closed.
  QVariantMap NovoTitulo();
  // Posts a title: a new one (index -1) is appended, an existing one
  // replaced. Refusals as the window shows them.
  int Grava(QVariantMap titulo, int indice = -1);
  void Exclui(int indice);
  // Whether the title may be changed here: the user may alter the note's
  // titles and the title has no return, renegotiation or payment.
  bool PodeModificar(int indice) const;

  // The message of the checks over the titles as they stand (empty: OK).
  QString Valida() const;
  // Checks, then writes every change in one transaction (new titles
  // numbered there); raises the check's message and writes nothing. Inside
  // the transaction the note is locked, its titles read again, every title
  // changed or removed here must still be as read, and the checks run again
  // over what will be stored. Afterwards the window holds the stored titles.
  void Confirma();

  // The active sellers that have a partner (for the partner search of a
  // seller title): CODPARC, APELIDO, NOMEPARC.
  QList<QVariantMap> VendedoresComParceiro();
  // The partner's name (empty when there is none).
  QString NomeParceiro(qint64 codParc);

 private:
  void ChecaAlteracao(const char* mensagemDireito, bool direito) const;
  TRegraComissao LeRegra(const QVariantMap& cab) const;
  static void VerificaTitulo(const QVariantMap& titulo);
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  QString provisao_, altNFConf_;
  bool podeIncluir_ = false, podeAlterar_ = false, podeExcluir_ = false;
  QVariantMap cab_;
  TRegraComissao regra_;
  QList<QVariantMap> titulos_;
  QList<QVariantMap> lidos_;     // as read
  QList<qint64> excluidos_;      // NUFIN of removed titles
  std::optional<QVariantMap> padroes_;
};

}  // namespace comissoes
