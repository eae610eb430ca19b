// The checks that decide whether a note may be cancelled or deleted.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmOtica.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/notes/saldosFlex.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace {
namespace dmCancelNotaValida {

// The NF-e (NFS-e) state of a note: a query whose fields give the status
// texts.
std::unique_ptr<db::Query> EstadoEletronico(db::Connection& c, qint64 nuNota, bool servico) {
  auto q = std::make_unique<db::Query>(nullptr, &c);
  if (servico)
    q->SQL = {QStringLiteral("SELECT TPO.NFSE, CAB.STATUSNOTA, CAB.STATUSNFSE, CAB.TPEMISNFSE, CID.CODMUNFIS"
                             " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                             " LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID"
                             " WHERE CAB.NUNOTA = :NUNOTA")};
  else
    q->SQL = {QStringLiteral("SELECT TPO.NFE, CAB.STATUSNOTA, CAB.CHAVENFE, CAB.STATUSNFE, CAB.NULOTENFE, CAB.TPEMISNFE,"
                             " CAB.DTNEG, CAB.DHPROTOC, CAB.NUMNOTA"
                             " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                             " WHERE CAB.NUNOTA = :NUNOTA")};
  q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q->Open();
  return q;
}

}  // namespace dmCancelNotaValida
}  // namespace

void TdmCancelNotaCentral::ValidaNota(qint64 nuNota) {
  AbreNota(nuNota);
  ValidaNotaAberta();
}

void TdmCancelNotaCentral::ValidaNotaAberta() {
  if (nota_.isEmpty()) throw Exception(QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
  if (InteiroNota("NUREM") == 0) {
    if (TextoNota("STATUSNOTA") != QLatin1String("L"))
      throw Exception(QStringLiteral("Não pode cancelar, não foi confirmada ainda."));
    if (InteiroNota("NUMNOTA") == 0) throw Exception(QStringLiteral("Não pode cancelar com a numeração igual a ZERO."));
  }
  if (dm_.ChavesDV.Modulos.PreVenda && TextoNota("SERIENOTA") == QLatin1String("PV"))
    throw Exception(QStringLiteral("Não é permitido excluir pré-venda. \rTransforme-a em cupom e cancele."));
}

void TdmCancelNotaCentral::ValidaFinanceiroBaixado(qint64 nuNota) {
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND DHBAIXA IS NOT NULL"),
                          conv::Nota(nuNota))
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Financeiro baixado, não pode ser cancelado/excluído."));
}

void TdmCancelNotaCentral::ValidaFinanceiroRenegociado(qint64 nuNota) {
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND RECDESP = 0"
                                         " AND NURENEG IS NOT NULL AND NURENEG <> 0"),
                          conv::Nota(nuNota))
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Financeiro renegociado, não pode ser cancelado/excluído."));
}

void TdmCancelNotaCentral::ValidaMovimentoCaixa(qint64 nuNota) {
  if (dm_.CodUsuLogado == 0) return;
  const QString acessos =
      dm_.dba.SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                          {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}})
          .toString();
  if (acessos.contains(QLatin1Char('E'))) return;
  if (dmTGF().TemMovimentoCaixa(QStringLiteral("E"), nuNota))
    throw Exception(QStringLiteral("A nota %1 possui movimentações de caixa.\rPode ser excluída somente pelo gerente.")
                        .arg(nuNota));
}

void TdmCancelNotaCentral::ValidaPedidoReceituario(qint64 nuNota) {
  const std::unique_ptr<TdmOtica> otica = RegistroDmOtica::Nova();
  if (!otica->EhUltimaMovimentacao(nuNota))
    throw Exception(QStringLiteral("Esta é uma nota gerada a partir de um pedido com receituário.\n\rO cancelamento só é "
                                   "permitido quando a nota é a última movimentação\n\rou através da opção \"Ver Situação "
                                   "do Pedido\" para cancelar todas as notas."));
}

void TdmCancelNotaCentral::ValidaCancelamentoNFe(qint64 nuNota) {
  if (!dm_.NotaEhNFe(nuNota)) return;
  const auto q = dmCancelNotaValida::EstadoEletronico(dm_.dba, nuNota, false);
  const QString status = conv::Texto(*q, "STATUSNFE");
  if (status == QLatin1String("D")) throw Exception(QStringLiteral("Nota DENEGADA não pode ser Cancelada."));
  if (status != QLatin1String("A"))
    throw Exception(QStringLiteral("Nota não está aprovada na SEFAZ, não pode ser cancelada."));
  if (PermiteCancelamentoTardio(nuNota)) return;
  const db::Field& dh = q->FieldByName(QStringLiteral("DHPROTOC"));
  const QDateTime protocolo = dh.IsNull() ? QDateTime() : os::ToQDateTime(dh.AsDateTime());
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  if (protocolo.isValid() && agora > protocolo.addDays(diasCanNota_))
    throw Exception(QStringLiteral("Cancelamento de nota NF-e só pode ser feito até %1 horas da \"Dt.Protocolo NF-e\" da "
                                   "nota.\r\nVeja parâmetro DIASCANNOTA")
                        .arg(diasCanNota_ * 24));
}

void TdmCancelNotaCentral::ValidaCancelamentoNFSe(qint64 nuNota) {
  if (!dm_.NotaEhNFSe(nuNota)) {
    if (dm_.NotaNFSePorTxt(nuNota))
      throw Exception(QStringLiteral("O cancelamento dessa nota deve ser feito pela troca de arquivo TXT com a prefeitura."));
    return;
  }
  const auto q = dmCancelNotaValida::EstadoEletronico(dm_.dba, nuNota, true);
  const QString status = conv::Texto(*q, "STATUSNFSE");
  if (status == QLatin1String("D")) throw Exception(QStringLiteral("Nota DENEGADA não pode ser Cancelada."));
  if (status != QLatin1String("A"))
    throw Exception(QStringLiteral("Nota não está aprovada na Prefeitura, não pode ser cancelada."));
}

bool TdmCancelNotaCentral::ValidaExclusaoNFe(qint64 nuNota, bool levantar) {
  if (!dm_.NotaEhNFe(nuNota)) return true;
  const auto q = dmCancelNotaValida::EstadoEletronico(dm_.dba, nuNota, false);
  auto recusa = [&](const QString& m) {
    if (levantar) throw Exception(m);
    return false;
  };
  if (conv::Texto(*q, "STATUSNOTA") == QLatin1String("L") && conv::InteiroOpcional(*q, "TPEMISNFE") == 2)
    return recusa(QStringLiteral("Exclusão proibida. Nota NF-e confirmada e marcada como Danfe de Segurança."));
  const QString status = conv::Texto(*q, "STATUSNFE");
  if (!status.isEmpty() && QStringLiteral("ADEIPS").contains(status.at(0)))
    return recusa(QStringLiteral("Exclusão proibida. Nota NF-e está com \"Status NF-e\" %1.")
                      .arg(dm_.StatusNFeGetText(q->FieldByName(QStringLiteral("STATUSNFE")), nuNota)));
  return true;
}

bool TdmCancelNotaCentral::ValidaExclusaoNFSe(qint64 nuNota, bool levantar) {
  if (!dm_.NotaEhNFSe(nuNota) && !dm_.NotaNFSePorTxt(nuNota)) return true;
  const auto q = dmCancelNotaValida::EstadoEletronico(dm_.dba, nuNota, true);
  auto recusa = [&](const QString& m) {
    if (levantar) throw Exception(m);
    return false;
  };
  if (conv::Texto(*q, "STATUSNOTA") == QLatin1String("L") && conv::InteiroOpcional(*q, "TPEMISNFSE") == 2)
    return recusa(QStringLiteral("Exclusão proibida. Nota NFS-e confirmada e marcada como RPS."));
  const QString status = conv::Texto(*q, "STATUSNFSE");
  if (!status.isEmpty() && QStringLiteral("ADEIP").contains(status.at(0)))
    return recusa(QStringLiteral("Exclusão proibida. Nota NFS-e está com \"Status NFS-e\" %1.")
                      .arg(dm_.StatusNFSeGetText(q->FieldByName(QStringLiteral("STATUSNFSE")), nuNota)));
  return true;
}

bool TdmCancelNotaCentral::PermiteCancelamentoTardio(qint64 nuNota) {
  const QList<QVariantMap> l =
      conv::Linhas(dm_.dba, QStringLiteral("SELECT STATUSNFE, DHPROTOC FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                   conv::Nota(nuNota), true);
  if (l.isEmpty() || conv::Texto(l.first(), "STATUSNFE") != QLatin1String("A")) return false;
  const QDateTime protocolo = l.first().value(QStringLiteral("DHPROTOC")).toDateTime();
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  if (!protocolo.isValid() || !(agora > protocolo.addDays(diasCanNota_))) return false;
  if (ufsTardio_.isEmpty()) return false;
  // The company's state among the configured ones (each bound).
  QStringList marcas;
  conv::Binds b = conv::Nota(nuNota);
  for (int i = 0; i < ufsTardio_.size(); ++i) {
    marcas << QStringLiteral(":UF%1").arg(i);
    b.append({QStringLiteral("UF%1").arg(i), conv::Txt(ufsTardio_.at(i))});
  }
  const QVariant achou = dm_.dba.SelectValue(
      QStringLiteral("SELECT 1 FROM TGFCAB CAB JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"
                     " JOIN TSICID CID ON CID.CODCID = EMP.CODCID JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"
                     " WHERE CAB.NUNOTA = :NUNOTA AND UFS.UF IN (%1)")
          .arg(marcas.join(QStringLiteral(", "))),
      b);
  if (achou.isValid() && !achou.isNull()) return true;
  throw Exception(QStringLiteral("O cancelamento de nota NF-e após %1 horas da \"Dt.Protocolo NF-e\" é permitido somete "
                                 "para os estados de origem configurados no parâmetro \"UFORIGCANM168\".")
                      .arg(diasCanNota_ * 24));
}

void TdmCancelNotaCentral::IncluiCancelamentoTardio(qint64 nuNota, qint64 numNota) {
  for (const TCancelamentoTardio& t : ListaTardios)
    if (t.nuNota == nuNota) return;
  TCancelamentoTardio t;
  t.nuNota = nuNota;
  t.numNota = numNota;
  ListaTardios << t;
}

void TdmCancelNotaCentral::ValidaRestricoes() {
  TdmRestTOP rest;
  rest.ValidaRestricoesTOP(static_cast<int>(InteiroNota("CODTIPOPER")), InteiroNota("CODPARC"),
                           static_cast<int>(InteiroNota("CODTIPVENDA")), static_cast<int>(InteiroNota("CODEMP")),
                           static_cast<int>(InteiroNota("CODVEND")), dm_.CodUsuLogado, TextoNota("SERIENOTA"));
}

bool TdmCancelNotaCentral::CancelamentoJaGravado(qint64 nuNota) {
  return CancelamentoGravado &&
         dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
                 .toLongLong() > 0;
}

void TdmCancelNotaCentral::ValidaCancelamentoExclusao(qint64 nuNota, bool cancelar) {
  AbreNota(nuNota);
  if (nota_.isEmpty()) throw Exception(QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
  if (!EhCupomFiscal()) {
    ValidaFinanceiroBaixado(nuNota);
    ValidaMovimentoCaixa(nuNota);
    ValidaFinanceiroRenegociado(nuNota);
  }
  if (!cancelar) {
    if (InteiroNota("NUREM") != 0)
      throw Exception(QStringLiteral("Nota que participa de pacote de remessa tem que ser cancelada, não pode ser excluída."));
    if (dm_.NotaEhNFe(nuNota))
      ValidaExclusaoNFe(nuNota, true);
    else if (dm_.NotaEhNFSe(nuNota))
      ValidaExclusaoNFSe(nuNota, true);
    else if (EhNotaFiscalPropria() && !CancelamentoJaGravado(nuNota))
      throw Exception(QStringLiteral("Nota já foi confirmada e numerada.\r\nNão pode ser excluída, somente cancelada."));
  }
  ValidaRestricoes();
  if (PermiteCancelamentoTardio(nuNota)) IncluiCancelamentoTardio(nuNota, InteiroNota("NUMNOTA"));
}

void TdmCancelNotaCentral::ValidaSaldoFlex() {
  if (planDeruVote_ || !(saldoFlexPedido_ || descFlexPeNota_)) return;
  if (TextoTOP("ATUALACDC") != QLatin1String("S") || TextoNota("STATUSNOTA") != QLatin1String("L")) return;
  const qint64 nuNota = InteiroNota("NUNOTA");
  // Both sums always read (0 when the note has none); they count the whole
  // note when SALDOFLEXPEDIDO is "S", else nothing of it.
  const QVariantMap v =
      LeSaldosFlex(dm_.dba, InteiroNota("CODVEND"), InteiroNota("CODPARC"), saldoFlexPedido_ ? nuNota : -1);
  if (v.isEmpty()) return;
  const num::Decimal acre = num::Decimal::De(conv::Numero(v, "TOTACREPED")).Arredonda(2);
  const num::Decimal desc = num::Decimal::De(conv::Numero(v, "TOTDESCPED")).Arredonda(2).Abs();
  num::Decimal valor;
  if (TextoNota("TIPMOV") == QLatin1String("D")) {
    const bool retDesc = dm_.ParamLogico(QStringLiteral("RETDESCDEV")).trimmed() == QLatin1String("S");
    valor = (retDesc ? desc : num::Decimal()) - acre;
  } else {
    valor = acre - desc;
  }
  if (valor.Sinal() <= 0) return;
  if (conv::Texto(v, "GRUPORETENCAO") == QLatin1String("PARCEIRO")) {
    if (valor > num::Decimal::De(conv::Numero(v, "SALDODISPPARC")).Arredonda(2))
      throw Exception(QStringLiteral("A exclusão deixará o Saldo Disponível do Parceiro negativo."));
  } else if (valor > num::Decimal::De(conv::Numero(v, "SALDODISP")).Arredonda(2)) {
    throw Exception(QStringLiteral("A exclusão deixará o Saldo Disponível do Vendedor negativo."));
  }
}
