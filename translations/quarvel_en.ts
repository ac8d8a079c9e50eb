<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>quarvel::MemoryMapWindow</name>
    <message>
        <location filename="../src/app/memory_map_window.cpp" line="+193"/>
        <source>整个范围</source>
        <translation>Whole range</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>适合宽度</source>
        <translation>Fit width</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
</context>
<context>
    <name>quarvel::MessageBox</name>
    <message>
        <location filename="../src/app/message_box.cpp" line="+60"/>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>quarvel::MergeProgress</name>
    <message>
        <location filename="../src/app/merge_progress.cpp" line="+13"/>
        <source>正在合并，请稍候……</source>
        <translation>Merging, please wait…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>等待同一文件夹中的另一个合并……</source>
        <translation>Waiting for another merge in the same folder…</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
</context>
<context>
    <name>quarvel::RunOffThread</name>
    <message>
        <source>正在读取源文件，请稍候……</source>
        <translation>Reading the source files, please wait…</translation>
    </message>
</context>
<context>
    <name>quarvel::ImageBaseDialog</name>
    <message>
        <source>映像基地址</source>
        <translation>Image base</translation>
    </message>
    <message>
        <source>映像第 0 字节对应的地址（十六进制）。
HEX、S-record 和 ELF 文件按其地址减去基地址放入映像。</source>
        <translation>The address that byte 0 of the image stands for (hexadecimal).
Intel HEX, S-record and ELF files go into the image at their address less the base.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quarvel::TForm1</name>
    <message>
        <source>取消时合并已经完成：目标文件&quot;%1&quot;及其报告已写入。</source>
        <translation>The merge had already finished when it was cancelled: the target file &quot;%1&quot; and its report are written.</translation>
    </message>
    <message>
        <source>映像基地址…</source>
        <translation>Image base…</translation>
    </message>
    <message>
        <source>配置文件&quot;%1&quot;在读入后已被其他程序修改。
是否覆盖？</source>
        <translation>The configuration file &quot;%1&quot; was changed by another program after it was read.
Replace it?</translation>
    </message>
    <message>
        <source>下列源文件不存在或无法读取，合并时将被略去（按空文件处理）：
</source>
        <translation>These source files do not exist or cannot be read and would be left out (merged as empty files):
</translation>
    </message>
    <message>
        <source>……另外还有 %1 个文件。
</source>
        <translation>… and %1 more files.
</translation>
    </message>
    <message>
        <source>下列源文件的数据不会完整写入映像：
</source>
        <translation>The image would not hold all the data of these source files:
</translation>
    </message>
    <message>
        <source>……另外还有 %1 处。
</source>
        <translation>… and %1 more.
</translation>
    </message>
    <message>
        <source>
是否仍然合并？</source>
        <translation>
Merge all the same?</translation>
    </message>
    <message>
        <location filename="../src/app/file_dialog.cpp" line="+52"/>
        <source>%1
路径不存在。
请检查文件名中的路径是否正确。</source>
        <translation>%1
The path does not exist.
Please check the path in the file name.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>%1
该文件不存在。
要创建该文件吗？</source>
        <translation>%1
This file does not exist.
Create it?</translation>
    </message>
    <message>
        <location filename="../src/app/main_form.cpp" line="+94"/>
        <source>打开配置</source>
        <translation>Open config...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>保存配置</source>
        <translation>Save config...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>浏览</source>
        <translation>...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ac保存二进制文件</source>
        <translation>Save binary file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>重建地址</source>
        <translation>Rebuild</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>恢复序号</source>
        <translation>By index</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>清零</source>
        <translation>0</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>窗口置顶</source>
        <translation>Stay on top</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>自动保存配置</source>
        <translation>Auto-save config</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>内存映射图</source>
        <translation>Memory map</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>源文件：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>偏移量：</source>
        <translation>Offset:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>填充</source>
        <translation>Fill</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>锁定 </source>
        <translation>Lock </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>文件截断</source>
        <translation>Truncate</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>文件插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <location filename="../src/app/main_form_address.cpp" line="+12"/>
        <location filename="../src/app/main_form_table.cpp" line="+136"/>
        <location line="+29"/>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <location filename="../src/app/main_form_config.cpp" line="+44"/>
        <source>加载配置</source>
        <translation>Load configuration</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+13"/>
        <location line="+28"/>
        <location filename="../src/app/main_form_merge.cpp" line="+52"/>
        <location filename="../src/app/main_form_table.cpp" line="-25"/>
        <location line="+5"/>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="-32"/>
        <source>保存配置</source>
        <comment>dialog title</comment>
        <translation>Save configuration</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>无法加载自动保存的配置文件，请检查配置文件&quot;%1&quot;！</source>
        <translation>Cannot load the automatic configuration file; please check &quot;%1&quot;!</translation>
    </message>
    <message>
        <location filename="../src/app/main_form_merge.cpp" line="-21"/>
        <source>选择二进制目标文件</source>
        <translation>Choose the binary target file</translation>
    </message>
    <message>
        <location filename="../src/app/main_form_table.cpp" line="-42"/>
        <source>打开二进制源文件</source>
        <translation>Open a binary source file</translation>
    </message>
    <message>
        <location filename="../src/app/memory_map_window.cpp" line="-16"/>
        <source>内存映射图 - %1</source>
        <translation>Memory map - %1</translation>
    </message>
</context>
</TS>
