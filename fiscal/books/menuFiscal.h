#pragma once
// What the point of sale's fiscal menu prints and writes, as plain text
// builders: the identification listing of the fiscal application and its
// configuration parameters (printed as management reports, wrapped to the
// printer's line width), and the lines of the card-change file
// TROCO_CARTAO.TXT (H1, one H2 per sale with change on a card, H9).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace menufiscal {

// The application record and its developer.
struct Aplicativo {
  QString versao, nome, principalExec, laudo, contato, md5Demais;
  QString tipPessoa, razaoSocial, cgcCpf, tipoEnd, nomeEnd, complemento, nomeBai, nomeCid, uf, telefone;
  qint64 numEnd = 0;
};

// A CNPJ "99.999.999/9999-99" (a CPF "999.999.999-99" for a person "F").
QString FormataDocumento(const QString& tipPessoa, const QString& cgcCpf);
// "(" + characters 1-2 + ")" + characters 3-6 + "-" + characters 7-10.
QString FormataTelefone(const QString& telefone);
// A line longer than the width keeps its first `largura` characters and the
// rest becomes the next line, examined in turn.
QStringList QuebraLinhas(const QStringList& linhas, int largura);
// The identification listing, wrapped. `md5Paf` empty: the file MD5_PAF.TXT
// is missing, and the listing says so instead of a digest.
QStringList ListagemIdentificacao(const Aplicativo& a, const QString& md5Executavel,
                                  const std::optional<QString>& md5Paf, int largura);
// The configuration listing; `banco` names the database engine in use.
QStringList ListagemParametros(const QString& principalExec, const QString& versao, const QString& linguagem,
                               const QString& banco);

struct EmpresaTroco {
  QString cgc, inscEstad, inscMun, razaoSocial;
};
struct ImpressoraTroco {
  QString nroSerie, tipoEcf, marca, modelo;
};
struct VendaTroco {
  QString cgcCpfOperadora, cgcCpfParceiro, nroDocTef;
  qint64 numNota = 0, numCF = 0;
  num::Decimal troco;
  QDate dtNeg;
};
// The lines of TROCO_CARTAO.TXT: numbers with their digits only, zero-filled;
// texts blank-filled; each cut to its width.
QStringList LinhasTrocoCartao(const EmpresaTroco& e, const ImpressoraTroco& m, const QList<VendaTroco>& vendas);

// The company of the logged user's coupon model (the MODELOCUPOM setting of
// the user). Raises when the user has none or the model has no company.
int EmpresaModeloCupom(TDmTSI& dm);
// The company's row; raises "Empresa do cadastro de Modelo não encotrada."
// when it has none.
EmpresaTroco LeEmpresaTroco(db::Connection& c, int codemp);
// The company's printer with the lowest serial number (empty without one).
ImpressoraTroco LeImpressoraTroco(db::Connection& c, int codemp);
// The coupons of the period (dates without time) whose card titles gave
// change; customers with the generic CPF 99999999999 are left out.
QList<VendaTroco> LeVendasTroco(db::Connection& c, const QDate& inicio, const QDate& fim);
// Writes `pasta`/TROCO_CARTAO.TXT (replacing it) and answers its path.
// Raises "Nenhuma movimentação com troco no cartão encontrado no período
// selecionado." and writes nothing when the period has no such sale.
QString GravaTrocoCartao(db::Connection& c, int codemp, const QDate& inicio, const QDate& fim, const QString& pasta);
// The prefix of the period files: the technical report's number, which may
// hold only letters, digits, "_" and "-" (else Exception).
QString PrefixoLaudo(const QString& laudo);

}  // namespace menufiscal
