// The brand-5 driver's fiscal files: SINTEGRA month and type-60 records,
// fiscal-memory readings printed or saved, the MFD mirror and download, the
// fiscal-act files and the PAF file names.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfDaruma.h"

// Sets the library's LMFCompleta value, which the fiscal-memory methods below do before they start
// a reading, so that it is in place for that reading. Only a lowercase "c" gives "1"; an uppercase
// "C", an empty text or anything else gives "0". Both names hold an underscore, so the call's
// function name is used as written.
void TEcfDaruma::AlteraRegistro(const QString& tipo) {
  ChamaDLL(QStringLiteral("regAlterarValor_Daruma"),
           {Arg::T(QStringLiteral("ECF\\LMFCompleta")), Arg::T(tipo == u"c" ? QStringLiteral("1") : QStringLiteral("0"))});
}

// Finds the last day that the SINTEGRA methods may ask for. The date of the last reduction comes
// first; if it is invalid, or its reading throws, the day before the printer's current date stands
// in, as today may still be open. An exception from that second reading is not caught here and
// reaches the caller.
QDate TEcfDaruma::UltimoDiaComDados() {
  try {
    const QDate d = DataUltimaReducao();
    if (d.isValid()) return d;
  } catch (const Exception&) {
  }
  return DataHoraImpressora().date().addDays(-1);
}

// Works on dates alone, with no printer access. The end is found by going one month on and one day
// back, which copes with months of any length and leap years: month 2 of year 24 gives 1 to 29
// February 2024, and with a last day of 15 February 2024 it gives 1 to 15 February.
std::pair<QDate, QDate> TEcfDaruma::PeriodoSintegra(int mes, int ano, QDate ultimoDia) {
  // A year below 100 is taken as 20xx, so 24 and 2024 give the same month.
  const QDate inicio(ano < 100 ? 2000 + ano : ano, mes, 1);
  QDate fim = inicio.addMonths(1).addDays(-1);
  // An invalid last day leaves the whole month in place.
  if (ultimoDia.isValid() && ultimoDia < fim) fim = ultimoDia;
  return {inicio, fim};
}

// Stores the taxpayer's details, has the library write the month's file, then filters that file
// into the destination. The order matters: the report call carries only the report name and the
// period, so the details must already be in the settings store when it runs.
void TEcfDaruma::GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                                       const QString& codigoConvenio, const QString& codigoNatureza,
                                       const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                                       const QString& complemento, const QString& bairro, const QString& cep,
                                       const QString& razaoSocial, const QString& telefone, const QString& tipo,
                                       const QString& arquivoDestino) {
  const QString secao = QStringLiteral("DARUMAFRAMEWORK/ECF/SINTEGRA");
  // The state is the last two characters of the city text, so the caller must end the city with
  // it: "Campinas SP" gives "SP". Municipio still receives the whole text.
  const QString uf = cidade.right(2);
  const std::pair<const char*, QString> valores[] = {
      {"Bairro", bairro},          {"CEP", cep},
      {"Cod_Convenio", codigoConvenio}, {"Cod_Finalidade", codigoFinalidade},
      {"Cod_Natureza", codigoNatureza}, {"Complemento", complemento},
      {"Contato_Nome", razaoSocial}, {"Contato_Telefone", telefone},
      {"Fax", fax},                {"Logradouro", endereco},
      {"Municipio", cidade},       {"Numero", numero},
      {"UF", uf}};
  for (const auto& [nome, valor] : valores) os::SettingsStore::WriteString(secao, QString::fromLatin1(nome), valor);
  // The period is cut at the last day with data, so a month still in progress is asked for only up
  // to that day.
  const auto [inicio, fim] = PeriodoSintegra(mes, ano, UltimoDiaComDados());
  const QString i = inicio.toString(QStringLiteral("ddMMyyyy")), f = fim.toString(QStringLiteral("ddMMyyyy"));
  ChamaDLL(QStringLiteral("rGerarRelatorio"),
           {Arg::T(QStringLiteral("SINTEGRA")), Arg::T(QStringLiteral("DATAM")), Arg::T(i), Arg::T(f)});
  GravaLog(QStringLiteral("rGerarRelatorio"),
           {QStringLiteral("SINTEGRA"), QStringLiteral("DATAM"), i, f, QStringLiteral("UF: ") + uf,
            QStringLiteral("Municipio: ") + cidade, QStringLiteral("Logradouro: ") + endereco,
            QStringLiteral("Numero: ") + numero, QStringLiteral("Complemento: ") + complemento,
            QStringLiteral("Bairro: ") + bairro, QStringLiteral("CEP: ") + cep, QStringLiteral("Nome: ") + razaoSocial,
            QStringLiteral("Telefone: ") + telefone, QStringLiteral("Fax: ") + fax,
            QStringLiteral("Convenio: ") + codigoConvenio, QStringLiteral("Finalidade: ") + codigoFinalidade,
            QStringLiteral("Natureza: ") + codigoNatureza});
  AnalisaRetorno(false);
  // The folder and the name are simply joined, so PastaSintegra must already end with a separator.
  const QStringList linhas = os::ReadTextLines(PastaSintegra + QStringLiteral("Sintegra.txt"));
  // LinhasReducaoZ is a shared member, cleared first so that lines left by an earlier operation do
  // not reach the destination. Here it keeps the selected lines after the method returns, unlike
  // in the MFD methods below, which empty it.
  LinhasReducaoZ.clear();
  // With type "S", in either case, only lines whose third character is A or M are kept: "60M..."
  // and "60A..." pass, "60D..." does not. Any other type copies the whole file.
  const bool resumo = tipo.toUpper() == u"S";
  for (const QString& l : linhas)
    if (!resumo || l.mid(2, 1) == u"A" || l.mid(2, 1) == u"M") LinhasReducaoZ << l;
  os::WriteTextLines(arquivoDestino, LinhasReducaoZ);
}

// Asks for a one-day SINTEGRA report, with the last day with data as both start and end, and
// returns its 60M lines followed by its 60A lines. A printer without MFD gives an empty list and
// no command is sent, so an empty result is not by itself an error.
QStringList TEcfDaruma::RegistrosTipo60() {
  if (!Mfd) return {};
  const QString data = UltimoDiaComDados().toString(QStringLiteral("ddMMyyyy"));
  GravaLog(QStringLiteral("rGerarRelatorio"), {QStringLiteral("SINTEGRA"), QStringLiteral("DATAM"), data, data});
  ChamaDLL(QStringLiteral("rGerarRelatorio"),
           {Arg::T(QStringLiteral("SINTEGRA")), Arg::T(QStringLiteral("DATAM")), Arg::T(data), Arg::T(data)});
  const QString arquivo = Caminho(QStringLiteral("SINTEGRA.TXT"));
  // The records the day needs: a file the library did not write is a
  // failure, not a day without records.
  if (!QFileInfo::exists(arquivo)) {
    // The return code is examined before the general message is thrown, so that a more precise
    // error from AnalisaRetorno can come first.
    AnalisaRetorno(true);
    throw Exception(QStringLiteral("O ECF não gerou o arquivo %1 dos registros tipo 60.").arg(arquivo));
  }
  AnalisaRetorno(true);
  QStringList linhas, m, a;
  try {
    linhas = os::ReadTextLines(arquivo);
  } catch (...) {
    // The file is removed on the failing path as well as on the normal one. Were it left behind,
    // the existence check of the next call could take this old file for a new one.
    QFile::remove(arquivo);
    throw;
  }
  QFile::remove(arquivo);
  for (const QString& l : linhas) {
    if (l.startsWith(u"60M")) m << l;
    if (l.startsWith(u"60A")) a << l;
  }
  // The two lists put every 60M line ahead of the 60A lines, whatever their order in the file;
  // within each list the file's order is kept.
  return m + a;
}

// Moves the reading from the reply file to the destination in three steps: remove the old
// destination, copy and compare sizes, then delete the reply file. Any failure throws with the
// reply file still in place, so the reading can be copied again.
void TEcfDaruma::CopiaLeitura(const QString& arquivoDestino) {
  const QString retorno = Caminho(ArquivoRetorno);
  // The reading is kept only once the copy is there whole: the printer's
  // reply file goes after that, never before.
  if (!QFileInfo(retorno).isFile())
    throw Exception(QStringLiteral("Arquivo %1 da leitura da memória fiscal não foi encontrado.").arg(retorno));
  // QFile::copy does not overwrite an existing file, so an old destination has to go first.
  if (QFileInfo::exists(arquivoDestino) && !QFile::remove(arquivoDestino))
    throw Exception(QStringLiteral("Impossível apagar o arquivo ") + arquivoDestino);
  // Equal sizes are required as well as a successful copy, which catches a destination that was
  // cut short.
  if (!QFile::copy(retorno, arquivoDestino) || QFileInfo(arquivoDestino).size() != QFileInfo(retorno).size())
    throw Exception(QStringLiteral("Não foi possível copiar o arquivo %1 para %2.").arg(retorno, arquivoDestino));
  QFile::remove(retorno);
}

// Saves a reading by date range: the library leaves the reading in the reply file and CopiaLeitura
// moves it to the destination. A range of a single day is accepted, since only an end before the
// start is refused.
void TEcfDaruma::GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                           QDate dataFinal) {
  AlteraRegistro(tipo);
  if (!dataInicial.isValid() || !dataFinal.isValid()) throw Exception(QStringLiteral("Informe a data inicial e final."));
  if (dataFinal < dataInicial)
    throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial."));
  ChamaDLL(QStringLiteral("iMFLerSerial"), {Arg::T(DataCurta(dataInicial)), Arg::T(DataCurta(dataFinal))});
  AnalisaRetorno(false);
  CopiaLeitura(arquivoDestino);
}

// The same path as the reading by date, with reduction numbers sent to the same library function
// as plain decimal text. Numbers start at 1, and equal numbers read a single reduction.
void TEcfDaruma::GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                              const QString& arquivoDestino) {
  AlteraRegistro(tipo);
  if (reducaoInicial < 1 || reducaoFinal < 1)
    throw Exception(QStringLiteral("A redução inicial e final devem ser maiores que ZERO."));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("A redução final deve ser maior ou igual a redução inicial."));
  ChamaDLL(QStringLiteral("iMFLerSerial"),
           {Arg::T(QString::number(reducaoInicial)), Arg::T(QString::number(reducaoFinal))});
  AnalisaRetorno(false);
  CopiaLeitura(arquivoDestino);
}

// Prints the reading on the printer instead of saving it: iMFLer takes the place of iMFLerSerial
// and no reply file is copied.
void TEcfDaruma::ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) {
  AlteraRegistro(tipo);
  if (!dataInicial.isValid() || !dataFinal.isValid())
    throw Exception(QStringLiteral("Informe a data inicial e data final"));
  if (dataFinal < dataInicial) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial"));
  ChamaDLL(QStringLiteral("iMFLer"), {Arg::T(DataCurta(dataInicial)), Arg::T(DataCurta(dataFinal))});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalData"), {DataCurta(dataInicial), DataCurta(dataFinal)});
  AnalisaRetorno(true);
}

void TEcfDaruma::ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo) {
  AlteraRegistro(tipo);
  if (reducaoInicial <= 0 || reducaoFinal <= 0)
    throw Exception(QStringLiteral("Informe o número da redução inicial e da redução final"));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("O número da redução final deve ser maior ou igual a redução inicial"));
  // This name holds an underscore and is used as written, while the date version passes "iMFLer"
  // and gets the suffix added. Both therefore reach the same library function.
  ChamaDLL(QStringLiteral("iMFLer_ECF_Daruma"),
           {Arg::T(QString::number(reducaoInicial)), Arg::T(QString::number(reducaoFinal))});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalReducao"), {reducaoInicial, reducaoFinal});
  AnalisaRetorno(true);
}

// Shared by both downloads. The library writes Espelho_MFD.txt, whose lines are then saved as
// DOWNLOAD.MFD, the file that CopiaDownload reads later. LinhasReducaoZ serves only as a carrier
// and is emptied at the end, so whatever it held before is lost.
void TEcfDaruma::BaixaEspelho(const QString& tipo, const QString& inicial, const QString& final_) {
  ChamaDLL(QStringLiteral("rGerarEspelhoMFD"), {Arg::T(tipo), Arg::T(inicial), Arg::T(final_)});
  AnalisaRetorno(true);
  LinhasReducaoZ = os::ReadTextLines(Caminho(QStringLiteral("Espelho_MFD.txt")));
  os::WriteTextLines(Caminho(QStringLiteral("DOWNLOAD.MFD")), LinhasReducaoZ);
  LinhasReducaoZ.clear();
}

void TEcfDaruma::DownloadMFDPorData(QDate dataInicial, QDate dataFinal) {
  BaixaEspelho(QStringLiteral("3"), DataCurta(dataInicial), DataCurta(dataFinal));
}

void TEcfDaruma::DownloadMFDPorCOO(int cooInicial, int cooFinal) {
  BaixaEspelho(QStringLiteral("2"), QString::number(cooInicial), QString::number(cooFinal));
}

// Needs a DOWNLOAD.MFD left by an earlier download, because nothing is asked of the printer here.
// The copy goes to the program's folder.
void TEcfDaruma::CopiaDownload(const QString& nome) {
  LinhasReducaoZ = os::ReadTextLines(Caminho(QStringLiteral("DOWNLOAD.MFD")));
  os::WriteTextLines(QDir(PastaPrograma).filePath(nome), LinhasReducaoZ);
  LinhasReducaoZ.clear();
}

// The range arguments are unnamed because the range was already fixed by the download; the two
// formatting methods differ only in the name of the file they write.
void TEcfDaruma::FormataMFDPorCOO(int, int) { CopiaDownload(QStringLiteral("EspelhoMFD_Coo.TXT")); }

void TEcfDaruma::FormataMFDPorData(QDate, QDate) { CopiaDownload(QStringLiteral("EspelhoMFD_Data.TXT")); }

// Generates the mirror by date when the type is "D" and by coupon number otherwise, hands the
// caller the path of the library's own file, and keeps a second copy in the program's folder. The
// destination and key arguments are not used by this driver.
void TEcfDaruma::GeraEspelhoMFD(const QString& tipo, const QString&, const QString& inicial, const QString& final_,
                                const QString&, const QString&, QString& arquivo) {
  // Takes the digits of "dd/mm/yyyy" by position and keeps a two-digit year: "05/03/2024" becomes
  // "050324". A date in another layout would be cut in the wrong places.
  auto curta = [](const QString& d) { return d.mid(0, 2) + d.mid(3, 2) + d.mid(8, 2); };
  const bool porData = tipo == u"D";
  const QString faixa = porData ? QStringLiteral("1") : QStringLiteral("2");
  const QString i = porData ? curta(inicial) : inicial, f = porData ? curta(final_) : final_;
  ChamaDLL(QStringLiteral("rGerarEspelhoMFD"), {Arg::T(faixa), Arg::T(i), Arg::T(f)});
  GravaLog(QStringLiteral("rGerarEspelhoMFD"), {faixa, i, f});
  AnalisaRetorno(true);
  arquivo = Caminho(QStringLiteral("Espelho_MFD.txt"));
  const QString copia =
      QDir(PastaPrograma).filePath(porData ? QStringLiteral("EspelhoMFD_DATA.txt") : QStringLiteral("EspelhoMFD_COO.txt"));
  // The old copy must go first, as QFile::copy refuses to replace a file.
  QFile::remove(copia);
  QFile::copy(arquivo, copia);
}

// Chooses the report and its range together: generation 1 gives TDM by COO, any other value gives
// MF by CRZ, and type "D" replaces either range with dates. The returned path is built from these
// same choices, so a change to one must be matched in the other.
void TEcfDaruma::GeraArquivoMFD(int tipoGeracao, const QString& tipo, const QString& inicial, const QString& final_,
                                const QString&, const QString&, QString& arquivo) {
  const QString relatorio = tipoGeracao == 1 ? QStringLiteral("TDM") : QStringLiteral("MF");
  QString faixa = tipoGeracao == 1 ? QStringLiteral("COO") : QStringLiteral("CRZ");
  QString i = inicial, f = final_;
  if (tipo == u"D") {
    // Unlike the mirror, this report takes the year with four digits: "05/03/2024" becomes
    // "05032024".
    auto longa = [](const QString& d) { return d.mid(0, 2) + d.mid(3, 2) + d.mid(6, 4); };
    i = longa(inicial);
    f = longa(final_);
    faixa = QStringLiteral("DATAM");
  }
  ChamaDLL(QStringLiteral("rGerarRelatorio"), {Arg::T(relatorio), Arg::T(faixa), Arg::T(i), Arg::T(f)});
  AnalisaRetorno(false);
  // Generation 1 by date gives "ATO_TDM_DATA.TXT" and by coupon "ATO_TDM_COO.TXT"; the date range
  // is the one whose name in the file differs from the code sent.
  arquivo = PastaComandos + QStringLiteral("ATO_") + relatorio +
            (faixa == u"DATAM" ? QStringLiteral("_DATA.TXT") : QLatin1Char('_') + faixa + QStringLiteral(".TXT"));
}

void TEcfDaruma::GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) {
  // The library writes the day's electronic file under the PAF name of the
  // day ("ddmmyyyy" or "dd/mm/yyyy"). The caller gets that name only when
  // the file is there: never a made-up name for a file that was not written.
  ChamaDLL(QStringLiteral("rGerarRelatorio"),
           {Arg::T(QStringLiteral("NFPTDM")), Arg::T(QStringLiteral("DATAM")), Arg::T(arquivoOrigem), Arg::T(data)});
  GravaLog(QStringLiteral("RegistrosCAT52"), {QStringLiteral("NFPTDM"), QStringLiteral("DATAM"), arquivoOrigem, data});
  // NomeArquivoPAF reads day, month and year at fixed positions of a date with slashes, so
  // "05032024" is first turned into "05/03/2024".
  const QString dia = data.contains(QLatin1Char('/')) ? data
                                                      : data.mid(0, 2) + QLatin1Char('/') + data.mid(2, 2) +
                                                            QLatin1Char('/') + data.mid(4, 4);
  const QString nome = NomeArquivoPAF(dia);
  if (!QFileInfo::exists(nome))
    throw Exception(QStringLiteral("O ECF não gerou o arquivo %1 dos registros CAT 52.").arg(nome));
  arquivo = nome;
}

// Builds the name from "DR", the model letter, the last five characters of the serial number and
// an extension of three characters for day, month and year. The date must be "dd/mm/yyyy":
// "31/12/2024" gives the extension "VCO". The serial number is read through NumeroSerie on each
// call.
QString TEcfDaruma::NomeArquivoPAF(const QString& data) {
  static const QString alfabeto = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Maps 1 to 9 to the digits and 10 to 35 to A to Z, so 10 is A and 31 is V. Text that is not a
  // number converts to 0 and is refused like any value outside 1 to 35, which also limits the
  // two-digit year to 01 to 35.
  auto letra = [](const QString& numero) {
    const int n = numero.toInt();
    if (n < 1 || n > alfabeto.size())
      throw Exception(QStringLiteral("Data %1 fora do intervalo dos nomes de arquivo do ECF.").arg(numero));
    return alfabeto.at(n - 1);
  };
  return PastaComandos + QStringLiteral("DR") + LetraModelo + NumeroSerie().right(5) + QLatin1Char('.') +
         letra(data.mid(0, 2)) + letra(data.mid(3, 2)) + letra(data.mid(8, 2));
}
