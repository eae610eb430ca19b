#pragma once
// The records a fiscal-printer driver and its callers exchange: the
// settings a driver is built from, one coupon item, the payments of a
// coupon, the printer's tax-rate table and the totals of one Z reduction
// read from the fiscal memory. Amounts are decimals.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/num/Decimal.h"

// Settings of a driver (filled by the point-of-sale module).
struct TEcfParams {
  quint8 TipoTEF = 0;
  quint8 Marca = 0;  // 1 Bematech, 2 Elgin, 4 Sweda, 5 Daruma, 6 FiscNET
  QString DirReqTecBan, DirRespTecBan, DirReqVisa, DirRespVisa, DirReqHiper, DirRespHiper;
  int TempoEsperaTEF = 0;
  QString CaminhoArquivoRetorno;
  QString Porta;
  bool NotificaPoucoPapel = true;
  bool ImprimeCupomAdicional = false;
  bool GravaLog = false;
  int TempoResposta = 0;  // seconds before each payment
  bool ObterNumeroSerie = false;
  int ViasTEF = 1;
  int LinhasAvanco = 5;
};

// One coupon item.
class TEcfItem {
 public:
  TEcfItem() { Limpa(); }
  void Limpa();

  QString Codigo;
  QString Descricao;
  QString Unidade;
  num::Decimal Quantidade;
  quint8 PrecoTresDecimais = 0;  // 1: the price keeps three places
  num::Decimal ValorUnitario;
  bool Desconto = true;          // ValorAjuste is a discount (else a surcharge)
  num::Decimal ValorAjuste;
  bool ServicoISS = false;
  num::Decimal Aliquota;         // percent
  quint8 TipoTributacao = 0;     // 0 taxed, 1 exempt, 2 substitution, 3 not taxed
};

// One payment of a coupon or one non-fiscal receipt.
class TEcfPagamento {
 public:
  virtual ~TEcfPagamento() = default;
  int Sequencia = 0;
  QString Descricao;
  QString TipoTitulo;
  num::Decimal Valor;
  quint8 TipoTEF = 0;
  QString SubTipoVenda;
  QString Totalizador;
  int Parcelas = 1;
  int DiasEntreParcelas = 30;
  bool PrimeiraParcelaNoDia = false;
  bool ParcelasMensais = false;
  int CRZ = 0, COO = 0, GNF = 0, CDC = 0, CCF = 0;
  QDate Data;
  int Hora = 0;  // hhnnss
};

// An owning ordered list of payments.
class TEcfPagamentos {
 public:
  int Quantidade() const { return static_cast<int>(itens_.size()); }
  TEcfPagamento& Pagamento(int indice) const { return *itens_.at(static_cast<size_t>(indice)); }
  int Adiciona(std::unique_ptr<TEcfPagamento> pagamento);

 private:
  std::vector<std::unique_ptr<TEcfPagamento>> itens_;
};

// The printer's tax rates in printer order: "T1800" (18.00 % ICMS),
// "S0300" (3.00 % ISS); position + 1 is the printer's index.
class TAliquotas {
 public:
  // One letter T or S and four digits, else "Formato da Alíquota
  // inválido\r\nEx.:T1800\r\nEx.:S0300".
  void Adiciona(const QString& codigo);
  bool Existe(const QString& codigo) const;
  // 1-based; "Alíquota %s não cadastrada no ECF." when absent.
  int Indice(const QString& codigo) const;
  num::Decimal Percentual(const QString& codigo) const;
  // The largest rate of the same kind not above the one asked; 0 when none.
  num::Decimal AliquotaAproximada(const QString& codigo) const;
  bool MarcaISS(int posicao);
  int Quantidade() const { return static_cast<int>(codigos_.size()); }
  const QStringList& Codigos() const { return codigos_; }

 private:
  QStringList codigos_;
};

struct TTotalizador {
  QString Nome;  // "CANC", "DESC", "F", "N", "I", "ISS" or a rate code ("T1800")
  num::Decimal Valor;
  num::Decimal ValorOriginal;
};

// The totals of one Z reduction read from the fiscal memory.
class TRegistroZ {
 public:
  int ContadorReducoes = 0;
  int COO = 0;
  int ContadorReinicio = 0;
  int NumeroReducao = 0;
  QDate Data;
  std::vector<TTotalizador> Totalizadores;

  void AdicionaTotalizador(const QString& nome, num::Decimal valor);
  // 0-based position of the first totaliser of exactly that name; -1.
  int IndiceTotalizador(const QString& nome) const;
};
