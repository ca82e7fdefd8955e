<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DialogTemplate</name>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>ADFs Cou&amp;nt:</source>
        <translation>A&amp;nzahl ADFs:</translation>
    </message>
    <message>
        <source>Cfg c&amp;hanges:</source>
        <translation>Än&amp;derungen:</translation>
    </message>
    <message>
        <source>&amp;Last used ADF idx:</source>
        <translation>&amp;Zuletzt genutzt:</translation>
    </message>
    <message>
        <source>&amp;Flash Drive:</source>
        <translation>&amp;Flash-Laufwerk:</translation>
    </message>
    <message>
        <source>Safe &amp;Removal</source>
        <translation>Sicher &amp;entfernen</translation>
    </message>
    <message>
        <source>Cop&amp;y2Clipboard</source>
        <translation>Liste &amp;kopieren</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>Flopdex, Version 0.2</source>
        <translation>Flopdex, Version 0.2</translation>
    </message>
    <message>
        <source>Free software under the MIT License.</source>
        <translation>Freie Software unter der MIT-Lizenz.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Report problems on the issue tracker.</source>
        <translation>Fehler bitte im Issue-Tracker melden.</translation>
    </message>
    <message>
        <source>Editor for Gotek and HxC drives for Amiga</source>
        <translation>Editor für Gotek- und HxC-Laufwerke für den Amiga</translation>
    </message>
    <message>
        <source>Will edit the file SELECTOR.ADF or HXCSDFE.CFG</source>
        <translation>Bearbeitet die Datei SELECTOR.ADF oder HXCSDFE.CFG</translation>
    </message>
    <message>
        <source>About Flopdex</source>
        <translation>Über Flopdex</translation>
    </message>
</context>
<context>
    <name>Flopdex</name>
    <message>
        <source>Could not open HXCSDFE.CFG</source>
        <translation>HXCSDFE.CFG konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Did not read cfg info</source>
        <translation>Cfg-Info nicht gelesen</translation>
    </message>
    <message>
        <source>Error retrieving HxCsdfe.CFG data!</source>
        <translation>Fehler beim Lesen der HxCsdfe.CFG-Daten!</translation>
    </message>
    <message>
        <source>Fix Slot Names</source>
        <translation>Slot-Namen berichtigen</translation>
    </message>
    <message>
        <source>Sorry! This HxCsdfe.CFG can hold only %1 ADF-Files. Please remove some of your ADF files from the left list.</source>
        <translation>Diese HxCsdfe.CFG kann leider nur %1 ADF-Dateien aufnehmen. Bitte entfernen Sie einige ADF-Dateien aus der linken Liste.</translation>
    </message>
    <message>
        <source>The firmware refuses this slot: its name gives no image type (Fix Slot Names rewrites it)</source>
        <translation>Die Firmware lehnt diesen Slot ab: Sein Name nennt keinen Image-Typ (Slot-Namen berichtigen schreibt ihn neu)</translation>
    </message>
    <message>
        <source>HXCSDFE.CFG is of version %1, which Flopdex cannot write. Nothing was written.</source>
        <translation>HXCSDFE.CFG hat die Version %1, die Flopdex nicht schreiben kann. Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>HXCSDFE.CFG was changed since it was loaded. Nothing was written.</source>
        <translation>HXCSDFE.CFG wurde seit dem Laden geändert. Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>The version 2 header of HXCSDFE.CFG is not valid</source>
        <translation>Der Kopf der Version 2 von HXCSDFE.CFG ist ungültig</translation>
    </message>
    <message>
        <source>HXCSDFE.CFG does not start with &quot;HXCFECFGV&quot;: the drive&apos;s firmware will not accept this file.</source>
        <translation>HXCSDFE.CFG beginnt nicht mit „HXCFECFGV“: Die Firmware des Laufwerks nimmt diese Datei nicht an.</translation>
    </message>
    <message>
        <source>HXCSDFE.CFG is of version %1, which Flopdex does not know: it is shown as version 1 and cannot be saved.</source>
        <translation>HXCSDFE.CFG hat die Version %1, die Flopdex nicht kennt: Sie wird als Version 1 gezeigt und kann nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>HXCSDFE.CFG is set to index mode: the drive picks images by file name (DSKA0000...) and ignores this slot table.</source>
        <translation>HXCSDFE.CFG steht auf Index-Modus: Das Laufwerk wählt Images nach Dateinamen (DSKA0000...) und übergeht diese Slot-Tabelle.</translation>
    </message>
    <message>
        <source>FF.CFG on the stick sets nav-mode = %1: the drive ignores this slot table.</source>
        <translation>FF.CFG auf dem Stick setzt nav-mode = %1: Das Laufwerk übergeht diese Slot-Tabelle.</translation>
    </message>
    <message>
        <source>The firmware refuses slot %1 (its name gives no image type).</source>
        <translation>Die Firmware lehnt Slot %1 ab (sein Name nennt keinen Image-Typ).</translation>
    </message>
    <message>
        <source>The firmware refuses slots %1 (their names give no image type).</source>
        <translation>Die Firmware lehnt die Slots %1 ab (ihre Namen nennen keinen Image-Typ).</translation>
    </message>
    <message>
        <source>Finish the cut save now? Yes writes the new table that was being saved; No writes the old table back.</source>
        <translation>Die unterbrochene Speicherung jetzt abschließen? Ja schreibt die neue Tabelle, die gespeichert werden sollte; Nein schreibt die alte Tabelle zurück.</translation>
    </message>
    <message>
        <source>The save could not be recorded on this computer first (in %1). Nothing was written.</source>
        <translation>Die Speicherung konnte nicht zuerst auf diesem Computer festgehalten werden (in %1). Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>The last save of %1 on this stick was cut off: the stick holds part of the old table and part of the new one.</source>
        <translation>Die letzte Speicherung von %1 auf diesem Stick wurde unterbrochen: Der Stick enthält einen Teil der alten und einen Teil der neuen Tabelle.</translation>
    </message>
    <message>
        <source>The table of %1 is damaged: %2 of its slots name no file (cluster 0).</source>
        <translation>Die Tabelle von %1 ist beschädigt: %2 ihrer Slots nennen keine Datei (Cluster 0).</translation>
    </message>
    <message>
        <source>This backup is of another kind or version of %1 than the stick holds. Nothing was written.</source>
        <translation>Diese Sicherung ist von einer anderen Art oder Version von %1, als der Stick enthält. Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>The save was cut: the stick may hold part of the new table; your edits are kept; plug the stick in again to finish the save</source>
        <translation>Die Speicherung wurde unterbrochen: Der Stick enthält vielleicht einen Teil der neuen Tabelle; Ihre Änderungen bleiben erhalten; stecken Sie den Stick wieder ein, um die Speicherung abzuschließen</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>%1 slots</source>
        <translation>%1 Slots</translation>
    </message>
    <message>
        <source>(this save was cut off)</source>
        <translation>(diese Speicherung wurde unterbrochen)</translation>
    </message>
    <message>
        <source>Restore an earlier table</source>
        <translation>Eine frühere Tabelle wiederherstellen</translation>
    </message>
    <message>
        <source>Tables saved to this stick from this computer, newest first:</source>
        <translation>Von diesem Computer auf diesen Stick gespeicherte Tabellen, die neueste zuerst:</translation>
    </message>
    <message>
        <source>No earlier table of this stick is kept on this computer.</source>
        <translation>Von diesem Stick ist auf diesem Computer keine frühere Tabelle aufbewahrt.</translation>
    </message>
    <message>
        <source>Could not open HXCSDFE.CFG for writing!</source>
        <translation>HXCSDFE.CFG konnte nicht zum Schreiben geöffnet werden!</translation>
    </message>
    <message>
        <source>Did not write cfg info</source>
        <translation>Cfg-Info nicht geschrieben</translation>
    </message>
    <message>
        <source>Could not open SELECTOR.ADF</source>
        <translation>SELECTOR.ADF konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Did not read adf info</source>
        <translation>ADF-Info nicht gelesen</translation>
    </message>
    <message>
        <source>Error retrieving Select.ADF data!</source>
        <translation>Fehler beim Lesen der Select.ADF-Daten!</translation>
    </message>
    <message>
        <source>Could not open SELECTOR.ADF for writing!</source>
        <translation>SELECTOR.ADF konnte nicht zum Schreiben geöffnet werden!</translation>
    </message>
    <message>
        <source>Did not write adf info</source>
        <translation>ADF-Info nicht geschrieben</translation>
    </message>
    <message>
        <source>wrong file pos</source>
        <translation>falsche Dateiposition</translation>
    </message>
    <message>
        <source>Did not read ADFEntry file</source>
        <translation>ADF-Eintrag nicht gelesen</translation>
    </message>
    <message>
        <source>Failure: ADFEntry not written correctly!</source>
        <translation>Fehler: ADF-Eintrag nicht korrekt geschrieben!</translation>
    </message>
    <message>
        <source>The slot file cannot be found.</source>
        <translation>Die Slot-Datei ist nicht zu finden.</translation>
    </message>
    <message>
        <source>The slot file does not lie on the device %1.</source>
        <translation>Die Slot-Datei liegt nicht auf dem Gerät %1.</translation>
    </message>
    <message>
        <source>The folder %1 is not mounted from the image %2.</source>
        <translation>Der Ordner %1 ist nicht aus dem Abbild %2 eingehängt.</translation>
    </message>
    <message>
        <source>Idx</source>
        <translation>Idx</translation>
    </message>
    <message>
        <source>ADF File</source>
        <translation>ADF-Datei</translation>
    </message>
    <message>
        <source>FileSize</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>ADF File Disk A</source>
        <translation>ADF-Datei Disk A</translation>
    </message>
    <message>
        <source>FSize A</source>
        <translation>Größe A</translation>
    </message>
    <message>
        <source>ADF File Disk B</source>
        <translation>ADF-Datei Disk B</translation>
    </message>
    <message>
        <source>FSize B</source>
        <translation>Größe B</translation>
    </message>
    <message>
        <source>ClustB</source>
        <translation>ClusterB</translation>
    </message>
    <message>
        <source>DescA</source>
        <translation>BeschrA</translation>
    </message>
    <message>
        <source>DescB</source>
        <translation>BeschrB</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Filepath</source>
        <translation>Dateipfad</translation>
    </message>
    <message>
        <source>Last Used Entry</source>
        <translation>Zuletzt benutzter Eintrag</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Add as Disk B</source>
        <translation>Als Disk B hinzufügen</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Do you want to add this as new Item Disk A or add as Disk B?
Yes = New Item (Disk A), No = Disk B</source>
        <translation>Soll dies als neuer Eintrag (Disk A) oder als Disk B hinzugefügt werden?
Ja = neuer Eintrag (Disk A), Nein = Disk B</translation>
    </message>
    <message>
        <source>Error retrieving filesize for file: %s
Skipping file!</source>
        <translation>Fehler beim Ermitteln der Dateigröße von: %s
Die Datei wird übersprungen!</translation>
    </message>
    <message>
        <source>Sorry! The Selector.ADF can hold only 999 ADF-Files. Please remove some of your ADF files from the left list.</source>
        <translation>Leider kann die Selector.ADF nur 999 ADF-Dateien aufnehmen. Bitte entfernen Sie einige Ihrer ADF-Dateien aus der linken Liste.</translation>
    </message>
    <message>
        <source>Sorry! The HxCsdfe.CFG can hold only 254 ADF-Files. Please remove some of your ADF files from the left list.</source>
        <translation>Leider kann die HxCsdfe.CFG nur 254 ADF-Dateien aufnehmen. Bitte entfernen Sie einige Ihrer ADF-Dateien aus der linken Liste.</translation>
    </message>
    <message>
        <source>Are you sure you want to save the changes to the file SELECTOR.ADF on your flash drive?</source>
        <translation>Sollen die Änderungen wirklich in der Datei SELECTOR.ADF auf Ihrem Flash-Laufwerk gespeichert werden?</translation>
    </message>
    <message>
        <source>Are you sure you want to save the changes to the file HxCsdfe.CFG on your flash drive?</source>
        <translation>Sollen die Änderungen wirklich in der Datei HxCsdfe.CFG auf Ihrem Flash-Laufwerk gespeichert werden?</translation>
    </message>
    <message>
        <source>Changes saved to flash drive.</source>
        <translation>Die Änderungen wurden auf dem Flash-Laufwerk gespeichert.</translation>
    </message>
    <message>
        <source>Error saving changes to flash drive.</source>
        <translation>Fehler beim Speichern der Änderungen auf dem Flash-Laufwerk.</translation>
    </message>
    <message>
        <source>You can remove now your flash drive!</source>
        <translation>Sie können Ihr Flash-Laufwerk jetzt abziehen!</translation>
    </message>
    <message>
        <source>Failed to remove flash drive!</source>
        <translation>Das Flash-Laufwerk konnte nicht entfernt werden!</translation>
    </message>
    <message>
        <source>Nothing was saved: the slot file of this drive could not be read.</source>
        <translation>Nichts wurde gespeichert: Die Slot-Datei dieses Laufwerks konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The slot list has changes that are not saved.
Save them to the flash drive before going on?</source>
        <translation>Die Slot-Liste hat Änderungen, die nicht gespeichert sind.
Vor dem Fortfahren auf dem Flash-Laufwerk speichern?</translation>
    </message>
    <message>
        <source>The flash drive was removed or changed since it was loaded.</source>
        <translation>Das Flash-Laufwerk wurde seit dem Laden entfernt oder gewechselt.</translation>
    </message>
    <message>
        <source>The slot file and the raw volume of this drive could not be shown to be the same volume, so it was not loaded.</source>
        <translation>Es ließ sich nicht zeigen, dass die Slot-Datei und das Rohvolume dieses Laufwerks dasselbe Volume sind, daher wurde es nicht geladen.</translation>
    </message>
    <message>
        <source>The flash drive %s was removed, so its lists were emptied.</source>
        <translation>Das Flash-Laufwerk %s wurde entfernt, daher wurden seine Listen geleert.</translation>
    </message>
    <message>
        <source>The flash drive %s was removed before its changes were saved. The changes could not be saved, and its lists were emptied.</source>
        <translation>Das Flash-Laufwerk %s wurde entfernt, bevor seine Änderungen gespeichert waren. Die Änderungen konnten nicht gespeichert werden, und seine Listen wurden geleert.</translation>
    </message>
    <message>
        <source>Plug in the emulator&apos;s USB stick. Its slot file (SELECTOR.ADF or HXCSDFE.CFG) must be in the top folder.</source>
        <translation>Stecken Sie den USB-Stick des Emulators ein. Seine Slot-Datei (SELECTOR.ADF oder HXCSDFE.CFG) muss im obersten Ordner liegen.</translation>
    </message>
    <message>
        <source>The stick is formatted %1, which the emulator cannot read: it must be FAT32 or FAT16 (format it with &quot;mkfs.fat -F 32&quot; on Linux, or as FAT32 in the Format dialog of Windows).</source>
        <translation>Der Stick ist mit %1 formatiert, das der Emulator nicht lesen kann: Er muss FAT32 oder FAT16 sein (formatieren Sie ihn unter Linux mit „mkfs.fat -F 32“ oder unter Windows im Formatieren-Dialog als FAT32).</translation>
    </message>
    <message>
        <source>Reading the stick: %1 folders, %2 images found</source>
        <translation>Der Stick wird gelesen: %1 Ordner, %2 Images gefunden</translation>
    </message>
    <message>
        <source>1 folder of this stick could not be read: the image list is incomplete</source>
        <translation>1 Ordner dieses Sticks konnte nicht gelesen werden: die Image-Liste ist unvollständig</translation>
    </message>
    <message>
        <source>%1 folders of this stick could not be read: the image list is incomplete</source>
        <translation>%1 Ordner dieses Sticks konnten nicht gelesen werden: die Image-Liste ist unvollständig</translation>
    </message>
    <message>
        <source>The stick holds no FAT volume (its first sector is no FAT boot sector), so its images cannot be listed.</source>
        <translation>Der Stick enthält kein FAT-Volume (sein erster Sektor ist kein FAT-Bootsektor), daher können seine Images nicht aufgelistet werden.</translation>
    </message>
    <message>
        <source>The stick&apos;s volume counts in sectors of %1 bytes, but the device&apos;s sectors hold %2 bytes, so its images cannot be listed.</source>
        <translation>Das Volume des Sticks zählt in Sektoren zu %1 Bytes, die Sektoren des Geräts fassen aber %2 Bytes, daher können seine Images nicht aufgelistet werden.</translation>
    </message>
    <message>
        <source>The stick&apos;s FAT volume is damaged, so its images cannot be listed: %1.</source>
        <translation>Das FAT-Volume des Sticks ist beschädigt, daher können seine Images nicht aufgelistet werden: %1.</translation>
    </message>
    <message>
        <source>Reading the stick&apos;s raw volume was refused, so the ADF list is empty.
To try again, choose this entry in &quot;Flash Drive:&quot; again.</source>
        <translation>Das Lesen des Rohvolumes des Sticks wurde verweigert, daher ist die ADF-Liste leer.
Um es erneut zu versuchen, wählen Sie diesen Eintrag unter „Flash-Laufwerk:“ noch einmal.</translation>
    </message>
    <message>
        <source>You cancelled the authorisation to read the stick&apos;s raw volume, so the ADF list is empty.
To try again, choose this entry in &quot;Flash Drive:&quot; again.</source>
        <translation>Sie haben die Berechtigung zum Lesen des Rohvolumes des Sticks abgebrochen, daher ist die ADF-Liste leer.
Um es erneut zu versuchen, wählen Sie diesen Eintrag unter „Flash-Laufwerk:“ noch einmal.</translation>
    </message>
    <message>
        <source>Failed to remove flash drive!

You cancelled the authorisation, so the removal was not tried again.</source>
        <translation>Das Flash-Laufwerk konnte nicht entfernt werden!

Sie haben die Berechtigung abgebrochen, daher wurde das Entfernen nicht erneut versucht.</translation>
    </message>
    <message>
        <source>Failed to remove flash drive!

The system did not authorise the removal, so it was not tried again.</source>
        <translation>Das Flash-Laufwerk konnte nicht entfernt werden!

Das System hat das Entfernen nicht erlaubt, daher wurde es nicht erneut versucht.</translation>
    </message>
    <message>
        <source>Image on the stick</source>
        <translation>Abbild auf dem Stick</translation>
    </message>
    <message>
        <source>Image A on the stick</source>
        <translation>Abbild A auf dem Stick</translation>
    </message>
    <message>
        <source>Image B on the stick</source>
        <translation>Abbild B auf dem Stick</translation>
    </message>
    <message>
        <source>Shown name</source>
        <translation>Angezeigter Name</translation>
    </message>
    <message>
        <source>Shown name A</source>
        <translation>Angezeigter Name A</translation>
    </message>
    <message>
        <source>Shown name B</source>
        <translation>Angezeigter Name B</translation>
    </message>
    <message>
        <source>%1
8.3 name: %2, first cluster %3, %4 bytes</source>
        <translation>%1
8.3-Name: %2, erster Cluster %3, %4 Bytes</translation>
    </message>
    <message>
        <source>In the slot list: slot %s</source>
        <translation>In der Slot-Liste: Slot %s</translation>
    </message>
    <message>
        <source>In the slot list: slots %s</source>
        <translation>In der Slot-Liste: Slots %s</translation>
    </message>
    <message>
        <source>The slot file itself (the selector disk), not an image to add</source>
        <translation>Die Slot-Datei selbst (die Auswahldiskette), kein Abbild zum Hinzufügen</translation>
    </message>
    <message>
        <source>Please enter an integer.</source>
        <translation>Bitte geben Sie eine ganze Zahl ein.</translation>
    </message>
    <message>
        <source>Enter an integer between %1 and %2.</source>
        <translation>Geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
    <message>
        <source>No image on the stick starts at cluster %1 with %2 bytes: the file of this slot was deleted or moved (stored name: %3). Re-link finds it by its name.</source>
        <translation>Kein Image auf dem Stick beginnt bei Cluster %1 mit %2 Bytes: Die Datei dieses Slots wurde gelöscht oder verschoben (gespeicherter Name: %3). Neu verknüpfen sucht sie über ihren Namen.</translation>
    </message>
    <message>
        <source>The firmware refuses this image: its size, %1 bytes, is not a non-zero multiple of 11,264 bytes</source>
        <translation>Die Firmware lehnt dieses Image ab: Seine Größe, %1 Bytes, ist kein von null verschiedenes Vielfaches von 11.264 Bytes</translation>
    </message>
    <message>
        <source>This image is in slot %1 too</source>
        <translation>Dieses Image steht auch in Slot %1</translation>
    </message>
    <message>
        <source>1 slot points at no image on the stick: slot %1 (Re-link finds its file by name).</source>
        <translation>1 Slot zeigt auf kein Image des Sticks: Slot %1 (Neu verknüpfen sucht seine Datei über den Namen).</translation>
    </message>
    <message>
        <source>%1 slots point at no image on the stick: slots %2 (Re-link finds their files by name).</source>
        <translation>%1 Slots zeigen auf kein Image des Sticks: Slots %2 (Neu verknüpfen sucht ihre Dateien über den Namen).</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>The firmware refuses the image of slot %1: its size is not a non-zero multiple of 11,264 bytes.</source>
        <translation>Die Firmware lehnt das Image von Slot %1 ab: Seine Größe ist kein von null verschiedenes Vielfaches von 11.264 Bytes.</translation>
    </message>
    <message>
        <source>The firmware refuses the images of slots %1: their sizes are not non-zero multiples of 11,264 bytes.</source>
        <translation>Die Firmware lehnt die Images der Slots %1 ab: Ihre Größen sind keine von null verschiedenen Vielfachen von 11.264 Bytes.</translation>
    </message>
    <message>
        <source>Re-link</source>
        <translation>Neu verknüpfen</translation>
    </message>
    <message>
        <source>%s is empty: an empty file has no first cluster, so it can be no slot.
Skipping file!</source>
        <translation>%s ist leer: Eine leere Datei hat keinen ersten Cluster und kann daher kein Slot sein.
Datei wird übersprungen!</translation>
    </message>
    <message>
        <source>The slot list now holds %1 slots, more than the %2 this slot file can hold. Save refuses it until some are removed.</source>
        <translation>Die Slot-Liste enthält jetzt %1 Slots, mehr als die %2, die diese Slot-Datei aufnehmen kann. Speichern ist erst möglich, wenn einige entfernt sind.</translation>
    </message>
    <message>
        <source>No image on the stick is named %1, so slot %2 was not re-linked.</source>
        <translation>Kein Image auf dem Stick heißt %1, daher wurde Slot %2 nicht neu verknüpft.</translation>
    </message>
    <message>
        <source>%1 images on the stick are named %2; they are selected in the ADF list. Keep the one slot %3 meant selected and choose Re-link again.</source>
        <translation>%1 Images auf dem Stick heißen %2; sie sind in der ADF-Liste ausgewählt. Lassen Sie nur das gemeinte von Slot %3 ausgewählt und wählen Sie erneut Neu verknüpfen.</translation>
    </message>
    <message>
        <source>The drive shows this disk as &quot;%1&quot;: its file name %2 does not fit</source>
        <translation>Das Laufwerk zeigt dieses Image als &quot;%1&quot;: Sein Dateiname %2 passt nicht</translation>
    </message>
    <message>
        <source>The drive shows this disk as &quot;%1&quot;, not by its file name %2</source>
        <translation>Das Laufwerk zeigt dieses Image als &quot;%1&quot;, nicht unter seinem Dateinamen %2</translation>
    </message>
    <message>
        <source>Display Name</source>
        <translation>Anzeigename</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Slot list</source>
        <translation>Slot-Liste</translation>
    </message>
    <message>
        <source>ADF images</source>
        <translation>ADF-Abbilder</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
</context>
<context>
    <name>Win32Window</name>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Verwerfen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>flopdex::CAboutDlg</name>
    <message>
        <source>Keys:
Enter, Insert: add the selected images to the slot list
Shift+Enter: add the image as Disk B (HXCSDFE.CFG)
Delete: remove the selected slots
Alt+Up, Alt+Down: move the selected slots
Ctrl+Z, Ctrl+Y: undo, redo
F2: edit the name the emulator shows
Ctrl+F: filter the image list
Ctrl+S: save</source>
        <translation>Tasten:
Eingabe, Einfg: die gewählten ADF-Dateien zur Slot-Liste hinzufügen
Umschalt+Eingabe: die ADF-Datei als Disk B hinzufügen (HXCSDFE.CFG)
Entf: die gewählten Slots entfernen
Alt+Hoch, Alt+Runter: die gewählten Slots verschieben
Strg+Z, Strg+Y: rückgängig, wiederholen
F2: den Namen bearbeiten, den der Emulator zeigt
Strg+F: die ADF-Liste filtern
Strg+S: speichern</translation>
    </message>
</context>
<context>
    <name>flopdex::CFlopdexDlg</name>
    <message>
        <source>Restore an earlier table…</source>
        <translation>Eine frühere Tabelle wiederherstellen…</translation>
    </message>
    <message>
        <source>&amp;Add to Slot List</source>
        <translation>Zur Slot-Liste &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Add as &amp;Disk B</source>
        <translation>Als &amp;Disk B hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove from Slot List</source>
        <translation>Aus der Slot-Liste &amp;entfernen</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>&amp;Fix Slot Names</source>
        <translation>Slot-Namen &amp;berichtigen</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Filter</source>
        <translation>&amp;Filter</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Rückgängig: %1</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Wiederholen: %1</translation>
    </message>
    <message>
        <source>Nothing to save: the slot list is unchanged since it was loaded or saved.</source>
        <translation>Nichts zu speichern: Die Slot-Liste ist seit dem Laden oder Speichern unverändert.</translation>
    </message>
    <message>
        <source>Nothing to save: no slot file is loaded.</source>
        <translation>Nichts zu speichern: Es ist keine Slot-Datei geladen.</translation>
    </message>
    <message>
        <source>1 slot copied</source>
        <translation>1 Slot kopiert</translation>
    </message>
    <message>
        <source>%1 slots copied</source>
        <translation>%1 Slots kopiert</translation>
    </message>
    <message>
        <source>Re-&amp;link</source>
        <translation>&amp;Neu verknüpfen</translation>
    </message>
</context>
</TS>
