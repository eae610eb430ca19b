#pragma once
#include <functional>
// The storage contracts' services: the storage unit price of a contract
// (the contract currency's quotation per contract unit), the kit of
// services charged on each deposit by the grain's moisture (a kit link or a
// kit service note), and, when a service is the responsibility of another
// company of the group, the mirror entry note from that company with the
// titles of both notes settled at once (bank movements included). The
// storage billing run sets the billing flag while it generates its notes.
// Registered behind base/servicos/IDmArm.h; every operation works inside
// the caller's transaction and never ends it.
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "base/servicos/IDmArm.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
}

class TdmArmServicos : public TdmArm {
 public:
  explicit TdmArmServicos(TDmTSI& dm, QObject* dono = nullptr);
  TDmTSI& Dm() const { return dm_; }

  // Settings read at creation.
  bool VincKitPorVlr = false;    // VINCKITPORVLR
  bool CalKitPesoBruto = false;  // CALKITPESOBRUTO
  qint64 CodKitServico = 0, CodServArm = 0, CodUmidade = 0, NotaModKitServ = 0, NotaEntKitServ = 0,
         TopBaiRecSer = 0, TopBaiDespSer = 0, ContaBaixaSer = 0;

  // On while the storage billing generates its notes.
  bool Cobrando = false;
  bool CobrancaArmazenagem() override { return Cobrando; }

  // ---- the interface -----------------------------------------------------------------
  std::optional<double> ValorUnitarioArmazenagem(qint64 nuNota) override { return ValorUnitario(nuNota).Valor(); }

  // ---- operations --------------------------------------------------------------------
  // The storage unit price of the note's contract, to 8 places.
  num::Decimal ValorUnitario(qint64 nuNota);
  // The kit of the deposit note: a kit link, or the kit service note (its
  // NUNOTA; 0 when a link was written or the product has no kit).
  qint64 GeraKitServicos(qint64 nuNota);
  qint64 GeraNotaKitServico(qint64 numContrato, qint64 nuNota, num::Decimal quantidade);
  // The responsible company's mirror entry note of a service note, both
  // notes' titles settled; its NUNOTA.
  qint64 GeraNotaEntradaServico(qint64 nuNota, num::Decimal preco, num::Decimal quantidade);
  void VinculaKit(qint64 nuNota, int sinal, num::Decimal quantidade);
  num::Decimal ValorKitUmidade(qint64 nuNota);
  num::Decimal PesoNota(qint64 nuNota);
  num::Decimal CotacaoMoeda(qint64 codMoeda);
  qint64 ParceiroEmpresaResponsavel(const QVariantMap& contrato);

  // The contract row of a contract number or of a note's contract (active
  // contracts only); raises when there is none.
  QVariantMap AbreContrato(qint64 numContrato, qint64 nuNota);

 private:
  db::Connection& C() const;
  // The generated note's header columns over its model's, and its one
  // line (worked out once the header stands: its company, its contract).
  QMap<QString, db::BoundValue> ColunasCabecalho(const QVariantMap& contrato, const QVariantMap& fonte,
                                                 const QVariantMap& top, bool entrada);
  QMap<QString, db::BoundValue> ColunasItem(qint64 origem, qint64 nova, const QVariantMap& top, qint64 codServ,
                                            num::Decimal preco, num::Decimal quantidade);
  // Creates the note through the note engine: the model's header, the line,
  // the origin link to `origem` (when not 0), the caller's rows, computed,
  // its titles and confirmed.
  qint64 CriaNotaServico(qint64 modelo, const QVariantMap& contrato, const QVariantMap& fonte, const QVariantMap& top,
                         bool entrada, qint64 origem, qint64 codServ, num::Decimal preco, num::Decimal quantidade,
                         std::function<void(qint64)> vinculos);
  void BaixaFinanceiro(qint64 nuNota, qint64 codTop);
  qint64 ParceiroEmpresa(qint64 codEmp);

  TDmTSI& dm_;
  // Of the deposit being worked on and of the last generation.
  qint64 notaOrigem_ = 0, nuRd8_ = 0;
  bool kitResponsavel_ = false;
  qint64 empNotaResp_ = 0, empNegocResp_ = 0;
  TDateTime geracao_ = 0;
  // The quotation read last (per currency and day).
  qint64 moedaCotacao_ = -1;
  QDate diaCotacao_;
  num::Decimal cotacao_;
};

void RegistraDmArmServicos(TDmTSI& dm);
