// The note registers of the state file: 50 (ICMS per CFOP and rate, and
// the voided NF-e numbers), 51 (IPI), 53 (ICMS retained by substitution)
// and 55 (GNRE payments), with the identification of the other party of a
// book row.
#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "fiscal/sintegra/estadoSintegra.h"

namespace sintegra {

namespace {
namespace registros50 {

TDateTime Momento(const QVariantMap& l, const char* c) {
  const QVariant v = l.value(QLatin1String(c));
  return conv::Nulo(v) ? 0 : os::FromQDateTime(v.toDateTime());
}
Decimal Valor(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))).Arredonda(2); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

// The amounts summed over the rows of one note (Pernambuco fields 28-32).
struct TTotaisNota {
  Decimal VLRCTB, BASEICMS, VLRICMS, ISENTASICMS, OUTRASICMS;
};

}  // namespace registros50
}  // namespace

TParceiroArquivo TGeradorSintegra::DadosParceiro(qint64 codParc) {
  using namespace registros50;
  auto it = e_->parceiros.find(codParc);
  if (it == e_->parceiros.end()) it = e_->parceiros.insert(codParc, consultas_->TGFPAR(codParc));
  const QVariantMap& p = *it;
  TParceiroArquivo r;
  const QString classif = Txt(p, "CLASSIFICMS");
  r.Tipo = classif == QLatin1String("C") ? QStringLiteral("F") : QStringLiteral("C");
  if (Int(p, "CODPAIS") == Int(Empresa(), "CODPAIS")) {
    r.CNPJ = Txt(p, "CGC_CPF");
    r.UF = Txt(p, "UF");
    if (Txt(p, "TIPPESSOA") == QLatin1String("F") && classif != QLatin1String("P")) {
      r.IE = QStringLiteral("ISENTO");
    } else {
      r.IE = Txt(p, "IDENTINSCESTAD");
      // A rural producer registered without the prefix of the time: the
      // last prefixed registration of the change log, for periods before
      // December 2009.
      if (classif == QLatin1String("P") && !r.IE.isEmpty() && !r.IE.toUpper().startsWith(QLatin1String("PR")) &&
          os::DateOf(o_.Fim) < os::EncodeDate(2009, 12, 1)) {
        const QList<QVariantMap> alt =
            consultas_->AbreAlteracoes(QStringLiteral("TGFPAR"), QString::number(codParc), o_.Fim, 0,
                                       QStringLiteral("IDENTINSCESTAD"));
        for (auto a = alt.crbegin(); a != alt.crend(); ++a) {
          const QString c = Txt(*a, "CONTEUDO");
          if (!c.isEmpty() && c.toUpper().startsWith(QLatin1String("PR"))) {
            r.IE = c;
            break;
          }
        }
      }
    }
  } else {
    r.CNPJ = QStringLiteral("00000000000000");
    r.UF = QStringLiteral("EX");
    r.IE = QStringLiteral("ISENTO");
  }
  return r;
}

TParceiroArquivo TGeradorSintegra::IdentificaParceiro(const QString& empParc, const QString& origem, qint64 codParc) {
  using namespace registros50;
  TParceiroArquivo r;
  if (empParc != QLatin1String("E") && (origem != QLatin1String("C") || codParc != 0)) {
    if (consultas_->ParceirosF2().contains(codParc)) {
      r = {QStringLiteral("00000000000000"), QStringLiteral("ISENTO"), Txt(Empresa(), "UF"), QStringLiteral("F")};
    } else {
      r = DadosParceiro(codParc);
    }
  } else {
    const int emp = static_cast<int>(codParc);
    auto it = e_->empresas.find(emp);
    if (it == e_->empresas.end()) it = e_->empresas.insert(emp, consultas_->TSIEMP(emp));
    r = {Txt(*it, "CGC"), Txt(*it, "INSCESTAD"), Txt(*it, "UF"), QStringLiteral("C")};
  }
  r.CNPJ = SoNumerosPR(r.CNPJ);
  r.CNPJ = o_.ModoROI && r.CNPJ.size() < 14 ? AlinhaEsquerda(r.CNPJ, 14) : ZerosEsquerda(r.CNPJ, 14);
  r.UF = AlinhaEsquerda(r.UF, 2);
  r.IE = EhIsento(r.IE) ? AlinhaEsquerda(QStringLiteral("ISENTO"), 14) : AlinhaEsquerda(SoNumerosPR(r.IE), 14);
  return r;
}

QString TGeradorSintegra::EmitenteDocumento(const QString& entSai, qint64 nuNota, const QString& origem) {
  using namespace registros50;
  if (entSai == QLatin1String("S") || nuNota < 0) return QStringLiteral("P");
  QString base;
  if (origem != QLatin1String("F")) {
    const QVariantMap c = conv::Linha(
        dm_.dba,
        QStringLiteral("SELECT TPO.BASENUMERACAO, CAB.CODEMP, CAB.CODEMPNEGOC, CAB.TIPMOV FROM TGFCAB CAB "
                       "JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
                       "WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(nuNota));
    base = Txt(c, "BASENUMERACAO");
    // An entry of a transfer between two companies is the other's document.
    if (entSai == QLatin1String("E") && Txt(c, "TIPMOV") == QLatin1String("T") &&
        Int(c, "CODEMP") != Int(c, "CODEMPNEGOC"))
      base = QStringLiteral("*");
  } else {
    base = conv::Texto(conv::Linha(dm_.dba,
                                   QStringLiteral("SELECT TPO.BASENUMERACAO FROM TGFFIN FIN JOIN TGFTOP TPO ON "
                                                  "TPO.CODTIPOPER = FIN.CODTIPOPER AND TPO.DHALTER = FIN.DHTIPOPER "
                                                  "WHERE FIN.NUFIN = :NUFIN"),
                                   {{QStringLiteral("NUFIN"), conv::Int(nuNota)}}),
                       "BASENUMERACAO");
  }
  return base == QLatin1String("V") ? QStringLiteral("P") : QStringLiteral("T");
}

qint64 TGeradorSintegra::ParceiroDocumento(const QString& origem, const QString& empParc, qint64 codParc) {
  if (origem == QLatin1String("C")) return 0;
  if (empParc == QLatin1String("E")) {
    const int emp = static_cast<int>(codParc);
    auto it = e_->empresas.find(emp);
    if (it == e_->empresas.end()) it = e_->empresas.insert(emp, consultas_->TSIEMP(emp));
    return conv::Inteiro(*it, "CODPARC");
  }
  return codParc;
}

void TGeradorSintegra::MarcaParceiro88PE(qint64 parceiro, const QString& emitente) {
  if (parceiro == 0) return;
  int& s = parceirosPE_[parceiro];
  if (s == 3) return;
  if (emitente == QLatin1String("P"))
    s = s == 2 ? 3 : 1;
  else
    s = s == 1 ? 3 : 2;
}

int TGeradorSintegra::GeraRegistro50() {
  using namespace registros50;
  const QString tipo = QStringLiteral("50");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const QList<QVariantMap> rows = consultas_->Reg50(f, dm_.CodTipOperAcomp(o_.Empresa));
  const bool pe = EmpresaPE();
  const QString zeros13(13, QLatin1Char('0'));
  int n = 0;
  TTotaisNota totais;
  QString notaAnterior;
  auto chaveNota = [](const QVariantMap& l) {
    return QStringList{os::ToQDateTime(Momento(l, "DHMOV")).toString(Qt::ISODate),
                       SerieNota(conv::TextoBruto(l, "SERIENOTA")), QString::number(NumeroNota6(Int(l, "NUMNOTA"))),
                       Txt(l, "ENTSAI"), QString::number(Int(l, "CODPARC"))}
        .join(QLatin1Char('|'));
  };
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QVariantMap& l = rows[i];
    const QString modelo = ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC")));
    const qint64 numero = NumeroNota6(Int(l, "NUMNOTA"));
    const qint64 nuNota = Int(l, "NUNOTA");
    const QString entSai = Txt(l, "ENTSAI");
    const QString origem = Txt(l, "ORIGEM");
    const int codCfo = static_cast<int>(Int(l, "CODCFO"));
    const TParceiroArquivo p = IdentificaParceiro(Txt(l, "EMPPARC"), origem, Int(l, "CODPARC"));
    const QString serie = SerieNota(conv::TextoBruto(l, "SERIENOTA"));
    QString subserie, emitente, situacao;
    int larguraCfop = 4;
    if (o_.ModoROI) {
      emitente = p.Tipo;
      situacao = QStringLiteral(" ");
    } else {
      if (leiaute_ == 0) {
        subserie = QStringLiteral("  ");
        larguraCfop = 3;
      } else {
        emitente = EmitenteDocumento(entSai, nuNota, origem);
      }
      situacao = nuNota < 0 ? QStringLiteral("S") : QStringLiteral("N");
      if (entSai == QLatin1String("I")) {
        emitente = QStringLiteral("P");
        situacao = pe ? QStringLiteral("S") : QStringLiteral("4");
      } else if (Txt(l, "DENEGADA") == QLatin1String("D")) {
        situacao = pe ? QStringLiteral("S") : QStringLiteral("2");
      }
    }
    if (o_.ModoROI && nuNota <= 0) continue;
    const bool acompanhaCupom = Txt(l, "ACOMPANHAMENTOCF") == QLatin1String("S");
    const QString chave = chaveNota(l);
    if (pe && (i == 0 || chave != notaAnterior)) {
      totais = TTotaisNota();
      if (!acompanhaCupom)
        for (qsizetype j = i; j < rows.size() && chaveNota(rows[j]) == chave; ++j) {
          totais.VLRCTB += Valor(rows[j], "VLRCTB");
          totais.BASEICMS += Valor(rows[j], "BASEICMS");
          totais.VLRICMS += Valor(rows[j], "VLRICMS");
          totais.ISENTASICMS += Valor(rows[j], "ISENTASICMS");
          totais.OUTRASICMS += Valor(rows[j], "OUTRASICMS");
        }
    }
    notaAnterior = chave;
    if (o_.Pernambuco88)
      MarcaParceiro88PE(ParceiroDocumento(origem, Txt(l, "EMPPARC"), Int(l, "CODPARC")), emitente);
    QString cfop = IntToStrZero(codCfo, larguraCfop);
    if (pe && situacao == QLatin1String("S") && cfop == QLatin1String("0000"))
      cfop = entSai == QLatin1String("E") ? QStringLiteral("1949") : QStringLiteral("5949");
    const QString numero6 = IntToStrZero(numero < 0 ? -numero : numero, 6);
    QString linha = tipo + p.CNPJ + p.IE + DataArquivo(Momento(l, "DHMOV")) + p.UF + AlinhaEsquerda(modelo, 2) +
                    AlinhaEsquerda(serie, 3) + (pe ? QString() : subserie) + numero6 + cfop + emitente;
    if (acompanhaCupom) {
      linha += zeros13 + zeros13 + zeros13 + zeros13 + zeros13 + QStringLiteral("0000");
    } else {
      linha += Quantia(Valor(l, "VLRCTB"), 13) + Quantia(Valor(l, "BASEICMS"), 13) + Quantia(Valor(l, "VLRICMS"), 13) +
               Quantia(Valor(l, "ISENTASICMS"), 13) + Quantia(Valor(l, "OUTRASICMS"), 13) +
               Quantia(Valor(l, "ALIQICMS"), 4);
    }
    linha += situacao;
    if (pe) {
      QString emissao = Espacos(8);
      if (entSai == QLatin1String("E"))
        emissao = DataArquivo(Momento(l, "DTDOC"));
      else if (situacao != QLatin1String("N") && codCfo == 0)
        emissao = DataArquivo(Momento(l, "DHMOV"));
      linha += emissao + Espacos(12) + QStringLiteral("000") + Espacos(9) + QStringLiteral("00") +
               QStringLiteral("00000000") + QStringLiteral("00000000") + QStringLiteral("0000000") +
               QStringLiteral("0000000") + QStringLiteral("000000000") + Quantia(totais.VLRCTB, 13) +
               Quantia(totais.BASEICMS, 13) + Quantia(totais.VLRICMS, 13) + Quantia(totais.ISENTASICMS, 13) +
               Quantia(totais.OUTRASICMS, 13) + QStringLiteral("00000");
    }
    Grava(tipo, linha, numero6, pe ? 269 : 126);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro51() {
  using namespace registros50;
  if (!o_.Reg51) return 0;
  const QString tipo = QStringLiteral("51");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const bool pe = EmpresaPE();
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg51(f)) {
    const int codCfo = static_cast<int>(Int(l, "CODCFO"));
    if (Txt(l, "ORIGEM") == QLatin1String("A") && (codCfo == 1604 || codCfo == 2604) && leiaute_ != 1) continue;
    const qint64 numero = NumeroNota6(Int(l, "NUMNOTA"));
    const qint64 nuNota = Int(l, "NUNOTA");
    const TParceiroArquivo p = IdentificaParceiro(Txt(l, "EMPPARC"), Txt(l, "ORIGEM"), Int(l, "CODPARC"));
    const QString serie = SerieNota(conv::TextoBruto(l, "SERIENOTA"));
    const QString numero6 = IntToStrZero(numero < 0 ? -numero : numero, 6);
    const QString situacao = Txt(l, "DENEGADA") == QLatin1String("D") ? QStringLiteral("2")
                             : nuNota < 0                            ? QStringLiteral("S")
                                                                     : QStringLiteral("N");
    QString linha = tipo + p.CNPJ + p.IE + DataArquivo(Momento(l, "DHMOV")) + p.UF +
                    (leiaute_ == 0 ? AlinhaEsquerda(serie, 2) + QStringLiteral("  ") : AlinhaEsquerda(serie, 3)) +
                    numero6 + IntToStrZero(codCfo, leiaute_ == 0 ? 3 : 4) + Quantia(Valor(l, "VLRCTB"), 13) +
                    Quantia(Valor(l, "VLRIPI"), 13) + Quantia(Valor(l, "ISENTASIPI"), 13) +
                    Quantia(Valor(l, "OUTRASIPI"), 13) + Espacos(20) + situacao;
    if (pe) linha += Quantia(Valor(l, "BASEIPI"), 13);
    Grava(tipo, linha, numero6, pe ? 139 : 126);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro52() {
  using namespace registros50;
  const QString tipo = QStringLiteral("52");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  int n = 0;
  for (const QVariantMap& l : consultas_->Reg52(f)) {
    const QString inscricao = Txt(l, "INSCESTAD");
    const qint64 numero = NumeroNota6(Int(l, "NUMNOTA"));
    const qint64 numeroOrig = NumeroNota6(Int(l, "NUMNOTAORIG"));
    const QString numero6 = IntToStrZero(numero < 0 ? -numero : numero, 6);
    const QString linha =
        tipo + ZerosEsquerda(SoNumerosPR(Txt(l, "CGC")), 14) +
        AlinhaEsquerda(EhIsento(inscricao) ? QStringLiteral("ISENTO") : SoNumerosPR(inscricao), 14) +
        DataArquivo(Momento(l, "DHMOV")) + AlinhaEsquerda(Txt(l, "UF"), 2) +
        AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
        AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTA")), 3) + numero6 + IntToStrZero(Int(l, "CODCFO"), 4) +
        Quantia(Valor(l, "ALIQICMS"), 4) + Quantia(Valor(l, "VLRCTB"), 13) + Quantia(Valor(l, "BASEICMS"), 13) +
        Quantia(Valor(l, "VLRICMS"), 13) + AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOCORIG"))), 2) +
        AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTAORIG")), 3) +
        IntToStrZero(numeroOrig < 0 ? -numeroOrig : numeroOrig, 6) + IntToStrZero(Int(l, "CODCFOORIG"), 4) +
        Quantia(Valor(l, "ALIQICMSORIG"), 4) + Espacos(9);
    Grava(tipo, linha, numero6, 126);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro53() {
  using namespace registros50;
  const QString tipo = QStringLiteral("53");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const QString ufEmpresa = Txt(Empresa(), "UF");
  int n = 0;
  // The open group: the first row's identification and the summed amounts.
  bool aberto = false;
  QVariantMap primeira;
  Decimal base, icms;
  auto grava = [&]() {
    const QVariantMap& l = primeira;
    const qint64 nuNota = Int(l, "NUNOTA");
    if (o_.ModoROI && nuNota <= 0) return;
    const QString entSai = Txt(l, "ENTSAI");
    const QString origem = Txt(l, "ORIGEM");
    const int codCfo = static_cast<int>(Int(l, "CODCFO"));
    const qint64 numero = NumeroNota6(Int(l, "NUMNOTA"));
    const TParceiroArquivo p = IdentificaParceiro(Txt(l, "EMPPARC"), origem, Int(l, "CODPARC"));
    QString emitente, situacao;
    if (o_.ModoROI) {
      emitente = p.Tipo;
      situacao = QStringLiteral(" ");
    } else {
      if (leiaute_ != 0) emitente = EmitenteDocumento(entSai, nuNota, origem);
      situacao = Txt(l, "DENEGADA") == QLatin1String("D") ? QStringLiteral("2")
                 : nuNota < 0                            ? QStringLiteral("S")
                                                         : QStringLiteral("N");
    }
    QString antecipacao = Txt(l, "CODANTECIPST");
    if (antecipacao.isEmpty() && codCfo == 2403 && Int(l, "CODTRIB") == 60) antecipacao = QStringLiteral("4");
    if (antecipacao.isEmpty() || antecipacao == QLatin1String("N") || antecipacao == QLatin1String("A"))
      antecipacao = QStringLiteral(" ");
    const QString numero6 = IntToStrZero(numero < 0 ? -numero : numero, 6);
    const bool v0 = leiaute_ == 0 && !o_.ModoROI;
    const QString linha = tipo + p.CNPJ + p.IE + DataArquivo(Momento(l, "DHMOV")) + p.UF +
                          AlinhaEsquerda(ModeloFiscal(static_cast<int>(Int(l, "CODMODDOC"))), 2) +
                          AlinhaEsquerda(SerieNota(conv::TextoBruto(l, "SERIENOTA")), 3) +
                          (v0 ? QStringLiteral("  ") : QString()) + numero6 + IntToStrZero(codCfo, v0 ? 3 : 4) +
                          emitente + Quantia(base, 13) + Quantia(icms, 13) + QString(13, QLatin1Char('0')) +
                          situacao + antecipacao.left(1) + Espacos(29);
    Grava(tipo, linha, numero6, 126);
    ++n;
  };
  auto chave = [](const QVariantMap& l) {
    return QStringList{l.value(QStringLiteral("DHMOV")).toString(), conv::TextoBruto(l, "NUMNOTA"),
                       conv::TextoBruto(l, "SERIENOTA"), conv::TextoBruto(l, "CODCFO")};
  };
  for (const QVariantMap& l : consultas_->Reg53(f)) {
    if (Txt(l, "ENTSAI") == QLatin1String("E")) {
      if (ufEmpresa == QLatin1String("PE")) continue;
      if (ufEmpresa == QLatin1String("GO") && Txt(l, "AP1RCTEGO") == QLatin1String("S") &&
          Txt(l, "SOMASUBST") == QLatin1String("N") &&
          Txt(consultas_->TGFPAR(Int(l, "CODPARC")), "UF") == ufEmpresa)
        continue;
    }
    if (aberto && chave(l) == chave(primeira)) {
      base += Valor(l, "BASERETENCAO");
      icms += Valor(l, "ICMSRETENCAO");
      continue;
    }
    if (aberto) grava();
    aberto = true;
    primeira = l;
    base = Valor(l, "BASERETENCAO");
    icms = Valor(l, "ICMSRETENCAO");
  }
  if (aberto) grava();
  return n;
}

int TGeradorSintegra::GeraRegistro55() {
  using namespace registros50;
  const QString tipo = QStringLiteral("55");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const QString ufEmpresa = Txt(Empresa(), "UF");
  const QString filtro = o_.UF.trimmed().toUpper();
  const bool todas = filtro.isEmpty() || filtro == QLatin1String("TODAS");
  int n = 0;
  for (const QVariantMap& l :
       consultas_->Reg55(f, static_cast<int>(dm_.ParamInteiro(QStringLiteral("TIPTITGNREST"))))) {
    const QString ufParc = Txt(l, "UFPARC");
    if (!todas && ufParc != filtro) continue;
    const qint64 nuFin = Int(l, "NUFIN");
    QString inscricao = Txt(l, "INSCESTAD");
    if (ufParc != ufEmpresa) {
      bool existe = false;
      inscricao = consultas_->InscricaoUF(o_.Empresa, ufParc, &existe);
      if (!existe)
        avisos_.append(QStringLiteral("Registro 55, título %1: a empresa não tem inscrição estadual em %2.")
                           .arg(nuFin)
                           .arg(ufParc));
    }
    QString ie;
    if (inscricao.isEmpty())
      ie = Espacos(14);
    else if (inscricao.toUpper().contains(QLatin1String("ISENTO")))
      ie = AlinhaEsquerda(QStringLiteral("ISENTO"), 14);
    else
      ie = ZerosEsquerda(SoNumeros(inscricao), 14);
    const QString historico = Txt(l, "HISTORICO");
    if (historico.size() > 20)
      avisos_.append(QStringLiteral("Registro 55, título %1: o número da GNRE \"%2\" foi cortado em 20 caracteres.")
                         .arg(nuFin)
                         .arg(historico));
    const QString linha =
        tipo + ZerosEsquerda(SoNumeros(Txt(l, "CGC")), 14) + ie + DataArquivo(Momento(l, "DHBAIXA")) +
        AlinhaEsquerda(ufEmpresa, 2) + AlinhaEsquerda(ufParc, 2) + IntToStrZero(Int(l, "CODBCO"), 3) +
        ZerosEsquerda(Txt(l, "CODAGE").left(4), 4) + AlinhaEsquerda(historico, 20) +
        Quantia(Valor(l, "VLRBAIXA"), 13) + DataArquivo(Momento(l, "DTVENC")) +
        os::ToQDate(Momento(l, "DTNEG")).toString(QStringLiteral("MMyyyy")) + QString(30, QLatin1Char('0'));
    Grava(tipo, linha, IntToStrZero(nuFin, 6), 126);
    ++n;
  }
  return n;
}

}  // namespace sintegra
