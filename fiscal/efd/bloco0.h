#pragma once
// Block 0 of the digital fiscal book file: the company (0000, 0005, 0015),
// its accountant (0100) and every partner, unit, item, operation type,
// information and observation code, account and cost centre the other
// blocks listed. It runs after them; its lines go to the block-0 buffer.
// The data comes through FonteBloco0, so the rules here read no database.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

#include "fiscal/efd/escritorEFD.h"

namespace efd {

struct EmpresaEFD {
  QString razaoSocial, razaoSocialCompleta, cgc, uf, inscEstad, inscMun, codSuframa, perfil, tipoAtividade;
  qint64 codMunFis = 0;
  // 0005
  QString nomeFantasia, cep, tipoEnd, nomeEnd, numEnd, complemento, nomeBai, telefone, fax, email;
  // Registrations in other states (0015), in UF order.
  QVector<QPair<QString, QString>> inscricoes;
};

struct ContadorEFD {
  QString nome, cpf, crc, telefone, email;
  // The accountant partner (empty when the company names none).
  QString tipPessoa, cgcCpf, cep, tipoEnd, nomeEnd, numEnd, complemento, nomeBai, fax;
  qint64 codMunFis = 0;
};

struct ParceiroEFD {
  qint64 codparc = 0;
  QString razaoSocial, tipPessoa, cgcCpf, identInscEstad, classificms, codSuframa;
  qint64 codMunFis = 0, codPaisFis = 0, codPais = 0;
  QString tipoEnd, nomeEnd, numEnd, complemento, nomeBai;
};

// A field of a partner changed in the period: its latest change and the
// value before it (none when no earlier change is logged).
struct AlteracaoEFD {
  QString campo;
  QDateTime dhacao;
  std::optional<QString> anterior;
  // The content recorded by the change itself (CODCID: the new city).
  QString conteudo;
};

struct CidadeEFD {
  qint64 codPaisFis = 0;
  qint64 codMunFis = 0;
};

struct ProdutoEFD {
  qint64 codprod = 0;
  QString descrprod, codvol, usoprod, usoprodEmpresa, referencia, ncm, codNcmIpi, codLst;
  int tipGtinNfe = 0;
  qint64 codExNcmPro = 0, codExNcmIpi = 0, codAnp = 0, codGrupoProd = 0;
  std::optional<qint64> codGenero;
  std::optional<num::Decimal> aliqEmpresa, aliqProduto;
};

// The description of an item before its latest change in the period.
struct DescricaoAnteriorEFD {
  QString descricao;
  QDateTime inicio;  // the earlier change
  QDateTime fim;     // the change in the period
};

struct ContaEFD {
  QDate dtIncAlt;
  QString codGrupoCta, analitica, ctactb, descrcta;
  int grau = 0;
};

// A fixed asset with its location's cost centre at the end of the period
// and its product's account.
struct BemEFD {
  QString codbem, descrbem, descrabrev, descrUtilBem, descrUtilBemPro, ctactb;
  qint64 codprod = 0, codcencus = 0, codctactb = 0;
  int qtdMesesCiap = 0, vidaUtil = 0;
};

class FonteBloco0 {
 public:
  virtual ~FonteBloco0() = default;
  virtual std::optional<EmpresaEFD> Empresa() = 0;
  virtual std::optional<ContadorEFD> Contador() = 0;
  virtual std::optional<ParceiroEFD> Parceiro(qint64 codparc) = 0;
  virtual QVector<AlteracaoEFD> AlteracoesParceiro(qint64 codparc, const QDate& ini, const QDate& fim) = 0;
  virtual std::optional<CidadeEFD> Cidade(qint64 codcid) = 0;
  virtual std::optional<QString> Endereco(qint64 codend) = 0;  // TIPO + " " + NOMEEND
  virtual std::optional<QString> Bairro(qint64 codbai) = 0;
  virtual std::optional<QString> Unidade(const QString& codvol) = 0;
  virtual std::optional<ProdutoEFD> Produto(qint64 codprod) = 0;
  virtual std::optional<DescricaoAnteriorEFD> DescricaoAnterior(qint64 codprod, const QDate& ini, const QDate& fim) = 0;
  virtual num::Decimal AliquotaConsumidor(const ProdutoEFD& produto) = 0;
  // DESCROPER and NATOPERSPED of the version in force on the day.
  virtual std::optional<QPair<QString, QString>> Natureza(qint64 codtipoper, const QDate& dia) = 0;
  virtual std::optional<QString> Observacao(qint64 codigo) = 0;
  virtual QVector<ContaEFD> Conta(qint64 codctactb, const QDate& ini, const QDate& fim) = 0;
  // DESCRCENCUS and the day of its latest change.
  virtual std::optional<QPair<QString, QDate>> CentroCusto(qint64 codcencus, const QDate& ini, const QDate& fim) = 0;
  virtual std::optional<BemEFD> Bem(qint64 codprod, const QString& codbem, const QDate& fim) = 0;
};

struct OpcoesBloco0 {
  QDate inicio, fim;
  QString codFin = QStringLiteral("0");
  qint64 codPaisBrasil = 0;
  // The export model that writes "ISENTO" registrations as they stand.
  bool modeloExportacaoIsento = false;
};

// 0..10 by the use of the product ("R" 0 ... "O" 10), 99 for any other.
int TipoItem(const QString& usoprod);

class Bloco0 {
 public:
  Bloco0(EscritorEFD& escritor, FonteBloco0& fonte, OpcoesBloco0 opcoes);
  // The whole block when block 0 and 0000 are configured. Throws Exception
  // ("CPF do contador deve ser informado.") when 0100 has no CPF.
  void Gera();

  void GravaRegistro0000();
  void GravaRegistro0005();
  void GravaRegistro0015();
  void GravaRegistro0100();
  void GravaRegistro0150();
  void GravaRegistro0190();
  void GravaRegistro0200();
  void GravaRegistro0300();
  void GravaRegistro0400();
  void GravaRegistro0450();
  void GravaRegistro0460();
  void GravaRegistro0500();
  void GravaRegistro0600();

 private:
  void MontaAlteracoes0175(const ParceiroEFD& p, TabelaRegistro& t);
  void IncluiAlteracao0175(TabelaRegistro& t, const QDateTime& dh, const QString& campo, const QString& conteudo);
  void GravaCodigos(const QString& reg, const QString& campoCodigo, const QVector<qint64>& codigos);
  void Linha9900(const QString& reg) { e_.IncluiTotal9900(reg, e_.Contador(reg)); }
  // Writes a block-0 line; from layout 006 on each required field left empty
  // gives a line of the error listing naming the record, the origin (the
  // company, the accountant, the partner or product) and the field.
  void GravaLinhaConferida(const QString& linha, const QString& origem);

  EscritorEFD& e_;
  FonteBloco0& f_;
  OpcoesBloco0 o_;
  std::optional<EmpresaEFD> empresa_;
};

}  // namespace efd
