#include "fiscal/nfe/regrasServicosNFe.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/ligacaoServidor.h"
#include "platform/Exception.h"

namespace regrasServicosNFe {

// Movement types a user who may not print from the central cannot print.
bool TipoSemImpressao(const QString& tipMov, bool armazenagem) {
  static const QStringList tipos{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("C"),
                                 QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("N"), QStringLiteral("T"),
                                 QStringLiteral("V")};
  return tipos.contains(tipMov) || (tipMov == QLatin1String("8") && !armazenagem);
}

}  // namespace regrasServicosNFe

TRegrasServicosNFe::TRegrasServicosNFe(TdmNFEFiscal& nfe, TDmTSI& dm) : nfe_(nfe), dm_(dm) {}

QStringList TRegrasServicosNFe::Itens() {
  return {QStringLiteral("Consulta do Status do Serviço"),       QStringLiteral("Gerar Lote de Nota Fiscal Eletrônica"),
          QStringLiteral("Consulta da Situação Atual da Nota"),  QStringLiteral("Impressão do DANFE"),
          QStringLiteral("Inutilização de Numeração"),           QStringLiteral("Cancelamento de Nota"),
          QStringLiteral("Buscar Autorização de Nota Fiscal Eletrônica")};
}

QString TRegrasServicosNFe::Titulo(int servico) const {
  if (servico == Enviar && EnviaComoDPEC) return QStringLiteral("Enviar como DPEC");
  return Itens().value(servico);
}

void TRegrasServicosNFe::Prepara(qint64 nuNota, bool cancelada, bool direitoEspecial) {
  NuNota = nuNota;
  Cancelada = cancelada;
  DireitoEspecial = direitoEspecial;
  EnviaComoDPEC = false;
  StatusNFe.clear();
  VersaoNFe = 0;
  TipMov.clear();
  ChaveNFe.clear();
  NumReceb.clear();
  NuLoteNFe = 0;
  ImpNFCentral = conv::Texto(conv::Linha(dm_.dba, QStringLiteral("SELECT IMPNFCENTRAL FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                         {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}}),
                             "IMPNFCENTRAL") == QLatin1String("S");
  if (cancelada) {
    if (!nfe_.UsaNFeCancelada(nuNota))
      throw Exception(QStringLiteral("Configurações desta Nota Cancelada não permitem uso de Nota Fiscal Eletrônica."));
    return;
  }
  if (!nfe_.UsaNFe(nuNota))
    throw Exception(QStringLiteral("Configurações desta Nota não permitem uso de Nota Fiscal Eletrônica."));
  const QVariantMap l = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT TOP.NFE, CAB.STATUSNOTA, CAB.CHAVENFE, CAB.STATUSNFE, CAB.NULOTENFE, EMP.NFE AS EMPNFE, "
                     "LNF.NUMRECEB, CAB.TPEMISNFE, CAB.TIPMOV, CAB.NUMREGDPEC, CAB.DHREGDPEC, EMP.VERSAONFE "
                     "FROM TGFCAB CAB "
                     "JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER "
                     "JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP "
                     "LEFT JOIN TGFLNF LNF ON LNF.NULOTE = CAB.NULOTENFE "
                     "WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  EnviaComoDPEC = conv::Inteiro(l, "TPEMISNFE") == 4 && conv::Texto(l, "NUMREGDPEC").isEmpty();
  StatusNFe = conv::Texto(l, "STATUSNFE");
  VersaoNFe = static_cast<int>(conv::Inteiro(l, "VERSAONFE"));
  TipMov = conv::Texto(l, "TIPMOV");
  ChaveNFe = conv::Texto(l, "CHAVENFE");
  NumReceb = conv::Texto(l, "NUMRECEB");
  NuLoteNFe = conv::Inteiro(l, "NULOTENFE");
}

void TRegrasServicosNFe::ExigeDireitoCancelar(int servico) const {
  if (!dm_.PodeCancelarNotas) throw Exception(Itens().value(servico) + QStringLiteral(" proibida pelo cadastro de usuários."));
}

QString TRegrasServicosNFe::RecusaEscolha(int servico) const {
  const QString titulo = Itens().value(servico);
  if (servico == Inutilizacao && !dm_.PodeCancelarNotas)
    return titulo + QStringLiteral(" proibida pelo cadastro de usuários.");
  if (servico == Cancelamento && !Cancelada) {
    if (!dm_.PodeCancelarNotas) return titulo + QStringLiteral(" proibida pelo cadastro de usuários.");
    return titulo + QStringLiteral(" deve ser chamado da tela de cancelamento.");
  }
  return QString();
}

TRegrasServicosNFe::TRecusa TRegrasServicosNFe::ValidaJustificativa(QString& texto) {
  texto = texto.trimmed();
  if (texto.isEmpty()) return {QStringLiteral("Justificativa deve ser informada."), Justificativa};
  if (texto.size() < 15) return {QStringLiteral("Justificativa deve ter pelo menos 15 caracteres."), Justificativa};
  return {};
}

TRegrasServicosNFe::TRecusa TRegrasServicosNFe::ValidaInutilizacao(TInutilizacao& d) {
  if (!d.EmpresaValida)
    return {QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"), Empresa};
  if (d.DtMov == 0) return {QStringLiteral("Dt.Movimento deve ser informada."), DataMovimento};
  if (d.Modelo < 1) return {QStringLiteral("Modelo deve ser maior que zero."), Modelo};
  if (d.Serie.trimmed().isEmpty()) return {QStringLiteral("Série da Nota deve ser informada."), SerieNota};
  if (d.Serie.trimmed().toLongLong() < 0)
    return {QStringLiteral("Série da Nota deve ser maior ou igual a zero."), SerieNota};
  if (d.NotaInicial < 1) return {QStringLiteral("Nota Inicial deve ser maior que zero."), NotaInicial};
  if (d.NotaFinal < 1) return {QStringLiteral("Nota Final deve ser maior que zero."), NotaFinal};
  if (d.NotaFinal < d.NotaInicial)
    return {QStringLiteral("Nota Inicial deve ser menor ou igual à Nota Final."), NotaInicial};
  return ValidaJustificativa(d.Justificativa);
}

QString TRegrasServicosNFe::SqlEmpresas() const {
  const qint64 codEmp =
      dm_.CodUsuLogado == 0
          ? 0
          : conv::Inteiro(conv::Linha(dm_.dba, QStringLiteral("SELECT CODEMP FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                      {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}}),
                          "CODEMP");
  QString sql = QStringLiteral("SELECT E.CODEMP, E.NOMEFANTASIA AS LOONOME FROM TSIEMP E");
  if (codEmp > 0)
    sql += QStringLiteral(" WHERE E.CODEMP = %1 OR E.CODEMPMATRIZ = %1").arg(codEmp);
  return sql + QStringLiteral(" ORDER BY 1");
}

bool TRegrasServicosNFe::AutorizaImpressao() const {
  if (dm_.GerenteCentral) return true;
  return AutorizaGerente && AutorizaGerente();
}

QString TRegrasServicosNFe::PerguntaSituacao(const QString& resposta) const {
  if (resposta.isEmpty() || (StatusNFe != QLatin1String("I") && StatusNFe != QLatin1String("R"))) return QString();
  const QStringList linhas = LinhasResposta(resposta);
  const QString prefixo = TServidorNFe::PrefixoRetConsSit(linhas, VersaoNFe);
  const int classe = ClasseStatus(ValorResposta(linhas, prefixo + QStringLiteral("cStat")));
  if (classe != 1 && classe != 11) return QString();
  return QStringLiteral("A nota está \"%1\" na SEFAZ e no sistema está \"%2\".\n\r"
                        "Deseja atualizar a nota para ficar com a mesma situação que está na SEFAZ?")
      .arg(classe == 1 ? QStringLiteral("Aprovada") : QStringLiteral("Denegada"),
           StatusNFe == QLatin1String("I") ? QStringLiteral("Enviada") : QStringLiteral("Aguardando Correção"));
}

void TRegrasServicosNFe::ConsultaCancelada(QStringList& memo) {
  memo.clear();
  QString resposta;
  nfe_.Servidor().ConsultaSituacao(NuNota, true, resposta, &memo);
}

void TRegrasServicosNFe::Executa(int servico, QStringList& memo, TInutilizacao campos) {
  memo.clear();
  switch (servico) {
    case Status: {
      QString xml;
      nfe_.Servidor().ConsultaStatusServico(NuNota, &memo, xml);
      break;
    }
    case Enviar: {
      QStringList notas{QString::number(NuNota)};
      if (EnviaComoDPEC) {
        nfe_.EnviaDPEC(notas, &memo, true, true);
      } else {
        QString resultado;
        nfe_.Lotes().EnviaLoteNFe(notas, &memo, resultado, true, true);
      }
      break;
    }
    case Situacao: {
      QString resposta;
      if (StatusNFe == QLatin1String("S")) {
        nfe_.ConsultaDPEC(NuNota, &memo, resposta);
        break;
      }
      nfe_.Servidor().ConsultaSituacao(NuNota, false, resposta, &memo);
      const QString pergunta = PerguntaSituacao(resposta);
      if (!pergunta.isEmpty() && Pergunta && Pergunta(pergunta))
        nfe_.Servidor().AplicaSituacaoNFe(NuNota, VersaoNFe, &memo, true, resposta);
      break;
    }
    case Danfe: {
      if (!ImpNFCentral && regrasServicosNFe::TipoSemImpressao(TipMov, dm_.OpcionalArmazenagem))
        throw Exception(QStringLiteral("Impressão proibida pelo cadastro de usuário."));
      if (DireitoEspecial || AutorizaImpressao()) {
        QString resultado;
        nfe_.ImprimeDANFE(NuNota, &memo, resultado);
      }
      break;
    }
    case Inutilizacao: {
      ExigeDireitoCancelar(servico);
      if (const TRecusa r = ValidaInutilizacao(campos)) throw Exception(r.Texto);
      // Only a company the user may see.
      bool permitida = false;
      for (const QVariantMap& e : conv::Linhas(dm_.dba, SqlEmpresas()))
        permitida = permitida || conv::Inteiro(e, "CODEMP") == campos.CodEmp;
      if (!permitida) throw Exception(QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
      QString xml;
      nfe_.Servidor().InutilizaNumeracao(campos.CodEmp, campos.Modelo, xml, &memo, campos.DtMov, campos.Justificativa,
                                         campos.Serie.trimmed(), campos.NotaFinal, campos.NotaInicial);
      break;
    }
    case Cancelamento: {
      ExigeDireitoCancelar(servico);
      // Left chosen after its refusal, it still cancels nothing here.
      if (!Cancelada) throw Exception(RecusaEscolha(servico));
      if (const TRecusa r = ValidaJustificativa(campos.Justificativa)) throw Exception(r.Texto);
      nfe_.Servidor().CancelaNFe(NuNota, campos.Justificativa, false, &memo);
      break;
    }
    case BuscaAutorizacao: {
      if ((StatusNFe != QLatin1String("E") && StatusNFe != QLatin1String("P")) || NumReceb.isEmpty())
        throw Exception(QStringLiteral("A Nota deve estar Aguardando Autoriz. ou Pendente de Retorno\n\r"
                                       "e deve ter \"Número Recebimento do Lote\""));
      nfe_.Lotes().ConsultaRetornoLote(NuLoteNFe, NumReceb, &memo,
                                       {ChaveNFe + QLatin1Char('=') + QString::number(NuNota)}, QStringLiteral("1"));
      break;
    }
    default:
      break;
  }
}

// ---- the module's windows ----------------------------------------------------------------------------

std::function<void(TdmNFEFiscal& nfe, qint64 nuNota, bool cancelada, bool direitoEspecial)> TdmNFEFiscal::JanelaServicos;
std::function<void(const QStringList& linhas, bool vermelho)> TdmNFEFiscal::JanelaMensagens;

void TdmNFEFiscal::ExibeServicos(qint64 nuNota, bool direitoEspecial) {
  if (JanelaServicos) JanelaServicos(*this, nuNota, false, direitoEspecial);
}

void TdmNFEFiscal::ExibeServicosCancelada(qint64 nuNota) {
  if (JanelaServicos) JanelaServicos(*this, nuNota, true, false);
}
