// The reduction records of brand 6. Its library writes no type-60 records
// and no electronic file, so the driver builds them from one Z reduction at
// a time: the detail-tape copy of the reduction's own Z report gives the
// movement date and the grand total, the printer's registers of reduction n
// ("COOReducao[n]", ...) give the counters and totals, and fixed-width lines
// give the records: "60M" and "60A" returned to the caller, "E01", "E02",
// "E12" and "E13" saved as the electronic file of the movement day.
#include <QDir>

#include "base/linhaFixa.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "pos/drivers/ecfFiscNET.h"

namespace ecfFiscNETReducao {

using num::Decimal;

const QString kRotuloMovimento = QStringLiteral("MOVIMENTO DO DIA:");
const QString kRotuloTotalizador = QStringLiteral("TOTALIZADOR GERAL:");

// "dd/mm/yyyy" as "yyyymmdd".
QString AnoMesDia(const QString& data) { return data.mid(6, 4) + data.mid(3, 2) + data.mid(0, 2); }

// A rate in percent as four digits ("18,00" gives "1800").
QString Percentual(Decimal aliquota) {
  return TLinhaFixa::CampoNumero((aliquota * Decimal::Inteiro(100)).EmUnidades(0), 4);
}

QString Registro60A(const QString& registro60M, const QString& totalizador, Decimal valor) {
  return TLinhaFixa(QStringLiteral("60A"))
      .Texto(registro60M.mid(3, 28), 28)
      .Texto(totalizador, 4)
      .Valor(valor, 12)
      .Brancos(79)
      .Linha();
}

QString RegistroE13(int n, const QString& nome, Decimal valor) {
  return TLinhaFixa(QStringLiteral("E13")).Brancos(43).Numero(n, 6).Texto(nome, 7).Valor(valor, 13).Linha();
}

// The movement date ("dd/mm/yyyy") and the grand total of a Z report's text.
struct DadosRelatorio {
  QString movimento;
  Decimal grandeTotal;
};

DadosRelatorio LeRelatorioZ(const QStringList& linhas) {
  const QString texto = linhas.join(QStringLiteral("\r\n"));
  DadosRelatorio d;
  const qsizetype m = texto.indexOf(kRotuloMovimento);
  d.movimento = m < 0 ? QString() : texto.mid(m + 38, 10);
  if (!QDate::fromString(d.movimento, QStringLiteral("dd/MM/yyyy")).isValid())
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(d.movimento));
  const qsizetype t = texto.indexOf(kRotuloTotalizador);
  QString total = t < 0 ? QString() : texto.mid(t + 19, 29).trimmed();
  // The printer's thousands separator is ".", whatever the computer's.
  total.remove(QLatin1Char('.'));
  const auto v = Decimal::DeTextoSimples(total, QLatin1Char(','));
  if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(total));
  d.grandeTotal = *v;
  return d;
}

}  // namespace ecfFiscNETReducao


QStringList TEcfFiscNET::RegistrosReducao(int n, int coo, const QStringList& texto) {
  const ecfFiscNETReducao::DadosRelatorio z = ecfFiscNETReducao::LeRelatorioZ(texto);
  const QString doN = QStringLiteral("[%1]").arg(n);
  const QString dataReducao = LeInformacao(QStringLiteral("NomeData"), QStringLiteral("DataReducao") + doN).trimmed();
  const int primeiro = n < 2 ? 1 : LeInteiro(QStringLiteral("COOReducao[%1]").arg(n - 1));
  const int ultimo = coo - 1;
  const int cro = LeInteiro(QStringLiteral("CRO"));
  const int ecf = LeInteiro(QStringLiteral("ECF"));
  const Decimal vendaBruta = LeMoeda(QStringLiteral("VendaBrutaReducao") + doN);

  QStringList tipo60, arquivo;
  const QString m = TLinhaFixa(QStringLiteral("60M"))
                        .Texto(ecfFiscNETReducao::AnoMesDia(z.movimento), 8)
                        .Texto(NumeroSerie(), 20)
                        .Numero(ecf, 3)
                        .Texto(QStringLiteral("2D"), 2)
                        .Numero(primeiro, 6)
                        .Numero(ultimo, 6)
                        .Numero(n, 6)
                        .Numero(cro, 3)
                        .Valor(vendaBruta, 16)
                        .Valor(z.grandeTotal, 16)
                        .Brancos(37)
                        .Linha();
  tipo60 << m;
  arquivo << TLinhaFixa(QStringLiteral("E01"))
                 .Brancos(68)
                 .Texto(LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("VersaoSW")).trimmed(), 10)
                 .Texto(QStringLiteral("00000000"), 8)
                 .Texto(QStringLiteral("000000"), 6)
                 .Numero(ecf, 3)
                 .Brancos(68)
                 .Linha();
  arquivo << TLinhaFixa(QStringLiteral("E02")).Brancos(267).Numero(LeInteiro(QStringLiteral("ContadorProprietarios")), 2).Linha();
  QString hora = LeInformacao(QStringLiteral("NomeHora"), QStringLiteral("HoraReducao") + doN).trimmed();
  hora.remove(QLatin1Char(':'));
  arquivo << TLinhaFixa(QStringLiteral("E12"))
                 .Brancos(43)
                 .Numero(n, 6)
                 .Numero(coo, 6)
                 .Numero(cro, 6)
                 .Texto(ecfFiscNETReducao::AnoMesDia(z.movimento), 8)
                 .Texto(ecfFiscNETReducao::AnoMesDia(dataReducao), 8)
                 .Texto(hora, 6)
                 .Valor(vendaBruta, 14)
                 .Brancos(1)
                 .Linha();

  Decimal servicos;
  for (int p = 0; p <= 15; ++p) {
    const QString nn = IntToStrZero(p, 2);
    const Decimal total = LeMoeda(QStringLiteral("TotalAliquota%1Reducao").arg(nn) + doN);
    const Decimal aliquota = LeMoeda(QStringLiteral("Aliquota%1Reducao").arg(nn) + doN);
    const bool icms =
        LeInformacao(QStringLiteral("NomeIndicador"), QStringLiteral("Aliquota%1ICMSReducao").arg(nn) + doN).trimmed() == u"1";
    if (total.Zero() || aliquota.Zero()) continue;
    if (total > Decimal())
      arquivo << ecfFiscNETReducao::RegistroE13(n, nn + (icms ? QStringLiteral("T") : QStringLiteral("S")) + ecfFiscNETReducao::Percentual(aliquota), total);
    if (icms)
      tipo60 << ecfFiscNETReducao::Registro60A(m, ecfFiscNETReducao::Percentual(aliquota), total);
    else
      servicos += total;
  }
  struct Outro {
    const char* registro;
    const char* totalizador60A;  // none: no 60A record
    const char* nomeE13;
    bool servico;
  };
  static const Outro outros[] = {{"TotalAliquotaF1Reducao", "F   ", "F1", false},
                                 {"TotalAliquotaI1Reducao", "I   ", "I1", false},
                                 {"TotalAliquotaN1Reducao", "N   ", "N1", false},
                                 {"CancelamentosICMSReducao", "CANC", "Can-T", false},
                                 {"DescontosReducao", "DESC", "DT", false},
                                 {"OperacoesNaoFiscaisReducao", nullptr, "OPNF", false},
                                 {"AcrescimosReducao", nullptr, "AT", false},
                                 {"AcrescimosISSQNReducao", nullptr, "AS", false},
                                 {"TotalAliquotaFS1Reducao", nullptr, "FS1", true},
                                 {"TotalAliquotaIS1Reducao", nullptr, "IS1", true},
                                 {"TotalAliquotaNS1Reducao", nullptr, "NS1", true},
                                 {"CancelamentosISSQNReducao", nullptr, "Can-S", true},
                                 {"DescontosISSQNReducao", nullptr, "DS", true}};
  for (const Outro& o : outros) {
    const Decimal valor = LeMoeda(QString::fromLatin1(o.registro) + doN);
    if (valor <= Decimal()) continue;
    if (o.totalizador60A) tipo60 << ecfFiscNETReducao::Registro60A(m, QString::fromLatin1(o.totalizador60A), valor);
    arquivo << ecfFiscNETReducao::RegistroE13(n, QString::fromLatin1(o.nomeE13), valor);
    if (o.servico) servicos += valor;
  }
  if (servicos > Decimal()) tipo60 << ecfFiscNETReducao::Registro60A(m, QStringLiteral("ISS "), servicos);

  GravaLinhasFixas(NomeArquivoPAF(z.movimento), arquivo);
  return tipo60;
}

QStringList TEcfFiscNET::RegistrosTipo60() {
  const int n = NumeroReducoes();
  const int coo = LeInteiro(QStringLiteral("COOReducao[%1]").arg(n));
  // Any failure reaches the caller: an empty list would read as a day
  // without records.
  FormataMFDPorCOO(coo, coo);
  const QStringList registros = RegistrosReducao(n, coo, TextoImpresso);
  GravaLinhasFixas(Caminho(ArquivoRetorno), registros);
  return registros;
}

void TEcfFiscNET::GeraRelatorioSintegra(int mes, int ano, const QString&, const QString&, const QString&,
                                        const QString&, const QString&, const QString&, const QString&,
                                        const QString&, const QString&, const QString&, const QString&,
                                        const QString&, const QString&, const QString& arquivoDestino) {
  const QString pedido = QString::number(2000 + ano) + IntToStrZero(mes, 2);
  QStringList registros;
  for (int k = NumeroReducoes(); k >= 1; --k) {
    const int coo = LeInteiro(QStringLiteral("COOReducao[%1]").arg(k));
    FormataMFDPorCOO(coo, coo);
    const QString movimento = ecfFiscNETReducao::AnoMesDia(ecfFiscNETReducao::LeRelatorioZ(TextoImpresso).movimento).left(6);
    if (movimento == pedido) registros << RegistrosReducao(k, coo, TextoImpresso);
    if (movimento < pedido) break;
  }
  GravaLinhasFixas(arquivoDestino, registros);
}

QString TEcfFiscNET::NomeArquivoPAF(const QString& data) {
  static const QString alfabeto = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  auto letra = [&data](const QString& numero) {
    bool ok = false;
    const int v = numero.toInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(numero));
    if (v < 1 || v > alfabeto.size())
      throw Exception(QStringLiteral("Data %1 fora do intervalo dos nomes de arquivo do ECF.").arg(data));
    return alfabeto.at(v - 1);
  };
  return PastaComandos + QStringLiteral("UR") + LetraModelo + NumeroSerie().right(5) + QLatin1Char('.') +
         letra(data.mid(0, 2)) + letra(data.mid(3, 2)) + letra(data.mid(8, 2));
}

void TEcfFiscNET::GeraRegistrosCAT52(const QString&, const QString& data, QString& arquivo) {
  arquivo = NomeArquivoPAF(data);
}
